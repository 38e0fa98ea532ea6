// CALLINFO.BBS: the round trip of a full file, the rate codes and the lines
// that make a session local, a short file growing to 36 lines, and the ends
// of a missing file and of a failed write.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/door_state.h"
#include "framework/drop_files.h"
#include "framework/error_sites.h"
#include "framework/error_trap.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

using Lines = std::vector<std::string>;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(HINGEWORK_SOURCE_DIR) + "/tests/fixtures/dropfiles/callinfo_bbs/" + name,
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Lines SplitCrlf(const std::string& bytes) {
  Lines lines;
  for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  return lines;
}

std::string JoinCrlf(const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

class CallinfoBbs : public ::testing::Test {
 protected:
  void Read(const std::string& bytes) {
    door.drop_file_path = dir.Write("CALLINFO.BBS", bytes);
    ReadCallinfoBbs();
  }
  // What a session changes, then the write-back.
  std::string WriteBack() {
    door.minutes_left = 42;
    door.minutes_used = 18;
    door.security_level = 30;
    WriteCallinfoBbs();
    return dir.Read("CALLINFO.BBS");
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(CallinfoBbs, RoundTrip) {
  Read(Fixture("CALLINFO.BBS"));
  EXPECT_EQ(door.drop_file_kind, 4);
  EXPECT_EQ(door.user_name, "JOHN DOE");
  EXPECT_EQ(door.baud_rate, "9600");
  EXPECT_EQ(door.local_mode, 0);
  EXPECT_EQ(door.city, "SPRINGFIELD, IL");
  EXPECT_EQ(door.security_level, 20);
  EXPECT_EQ(door.minutes_left_at_start, 60);
  EXPECT_EQ(door.colour_mode, -1);
  EXPECT_EQ(door.user_record, 42);
  EXPECT_EQ(door.logon_time, "10:15");
  EXPECT_EQ(door.logon_minute, 615);
  EXPECT_EQ(door.last_call_date, "12-31-93");
  EXPECT_EQ(door.times_on, 17);
  EXPECT_EQ(door.page_length, 24);
  EXPECT_EQ(door.uploads, 3);
  EXPECT_EQ(door.downloads, 11);
  EXPECT_EQ(door.com_port_name, "COM2");
  EXPECT_EQ(door.com_port, 2);
  EXPECT_EQ(door.port_rate, "19200");
  EXPECT_EQ(door.error_correcting, -1);  // "V.42bis MNP5"
  EXPECT_EQ(door.node_number, 3);
  EXPECT_EQ(door.local_display, -1);
  EXPECT_EQ(WriteBack(), Fixture("CALLINFO.BBS.after"));
}

// One line of the full file changed: what the reader makes of it and which
// lines of the written file differ from the plain round trip.
struct LineCase {
  const char* name;
  int line;
  const char* text;
  std::function<void()> check;
  std::vector<std::pair<int, std::string>> written;  // lines that differ from CALLINFO.BBS.after
};

TEST_F(CallinfoBbs, SingleLines) {
  const LineCase cases[] = {
      {"code 0 is 2400", 2, "0", [] { EXPECT_EQ(door.baud_rate, "2400"); }, {{2, "0"}}},
      {"code 5 is local", 2, "5",
       [] {
         EXPECT_EQ(door.baud_rate, "LOCAL");
         EXPECT_EQ(door.local_mode, 1);
       },
       {{2, "5"}}},
      {"a code outside the table stays", 2, "7",
       [] {
         EXPECT_EQ(door.baud_rate, "7");
         EXPECT_EQ(door.local_mode, 0);
       },
       {{2, "7"}}},
      {"local in line 28", 28, "local",
       [] {
         EXPECT_EQ(door.baud_rate, "LOCAL");
         EXPECT_EQ(door.local_mode, 1);
       },
       {{2, "5"}, {28, "local"}}},
      {"port 16 is local", 29, "COM16",
       [] {
         EXPECT_EQ(door.com_port, 0);
         EXPECT_EQ(door.baud_rate, "LOCAL");
       },
       {{2, "5"}, {29, "COM16"}}},
      {"port 15", 29, "COM15", [] { EXPECT_EQ(door.com_port, 15); }, {{29, "COM15"}}},
      {"no MNP", 33, "V.32", [] { EXPECT_EQ(door.error_correcting, 0); }, {{33, "V.32"}}},
      {"bare MNP", 33, "MNP", [] { EXPECT_EQ(door.error_correcting, -1); }, {{33, "MNP"}}},
      {"monochrome", 6, "MONO", [] { EXPECT_EQ(door.colour_mode, 0); }, {{6, "MONO"}}},
      {"node 0 is 1", 35, "0", [] { EXPECT_EQ(door.node_number, 1); }, {{35, "1"}}},
      {"line 16 as a number", 16, " 12.6 kb", [] {}, {{16, "13"}}},
  };
  const Lines base = SplitCrlf(Fixture("CALLINFO.BBS"));
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    Lines input = base;
    input[static_cast<size_t>(c.line - 1)] = c.text;
    Read(JoinCrlf(input));
    c.check();
    Lines expected = SplitCrlf(Fixture("CALLINFO.BBS.after"));
    for (const auto& [line, text] : c.written) expected[static_cast<size_t>(line - 1)] = text;
    EXPECT_EQ(WriteBack(), JoinCrlf(expected));
  }
}

TEST_F(CallinfoBbs, ThirtyLinesGoBackAsThirtySixWithNodeOne) {
  Lines input = SplitCrlf(Fixture("CALLINFO.BBS"));
  input.resize(30);
  // LF only, as a Linux BBS writes it.
  std::string bytes;
  for (const std::string& line : input) bytes += line + "\n";
  Read(bytes);
  EXPECT_EQ(door.node_number, 1);
  EXPECT_EQ(door.port_rate, "");
  EXPECT_EQ(door.error_correcting, 0);
  Lines expected = SplitCrlf(Fixture("CALLINFO.BBS.after"));
  expected.resize(30);
  expected.insert(expected.end(), {"", "", "", "", "1", ""});
  EXPECT_EQ(WriteBack(), JoinCrlf(expected));
}

TEST_F(CallinfoBbs, MissingFileEndsWithCode53AtSite20) {
  door.drop_file_path = dir.path() + "/CALLINFO.BBS";
  std::string shown;
  auto next_event = world.clock.next_event;
  world.clock.next_event = [&](unsigned sources) {
    if (shown.empty()) shown = fake::ScreenRow(19).substr(19, 27);
    return next_event(sources);
  };
  EXPECT_THROW(ReadCallinfoBbs(), platform::ProgramEnd);
  EXPECT_EQ(shown, "Error reading System File!!");
  platform::Clock& clock = platform::clock();
  EXPECT_EQ(dir.Read(kErrorLogName), ErrorLogLine(53, site::kReadCallinfo, platform::DateText(clock.Today()),
                                                   platform::TimeText(clock.Now())) + "\r\n");
  EXPECT_FALSE(platform::FileExists(door.drop_file_path));
}

TEST_F(CallinfoBbs, FailedWriteLeavesTheFileAsItWas) {
  const std::string original = Fixture("CALLINFO.BBS");
  Read(original);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  platform::DoorError failure{};
  try {
    WriteCallinfoBbs();
  } catch (const platform::DoorError& error) {
    failure = error;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);
  EXPECT_EQ(failure.code, platform::code::kDiskFull);
  EXPECT_EQ(failure.site, site::kWriteCallinfo);
  EXPECT_EQ(dir.Read("CALLINFO.BBS"), original);
}

}  // namespace
