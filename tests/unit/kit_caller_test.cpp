// Caller() over the drop-file formats, as BBSes write them: each field the
// format carries as the file has it, the others unknown.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "hingework/hingework.h"
#include "hingework/testing.h"

namespace hwt = hingework::testing;
namespace hw = hingework;

namespace {

std::string Fixture(const std::string& path) {
  std::ifstream in(std::string(HINGEWORK_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

hw::CallerView CallerOf(const std::string& name, const std::string& bytes, const std::vector<std::string>& args = {}) {
  hw::CallerView seen;
  hwt::SetUp set_up;
  set_up.drop_file_name = name;
  set_up.drop_file = bytes;
  set_up.arguments = args;
  const hwt::Outcome out = hwt::Run(
      {.name = "CALLER"}, [&seen] { seen = hw::Caller(); }, set_up);
  EXPECT_EQ(out.exit_status, 0) << out.standard_error;
  return seen;
}

template <typename T>
std::string Shown(const std::optional<T>& value) {
  if (!value) return "?";
  std::ostringstream text;
  text << *value;
  return text.str();
}

// One line of what the door sees: the fields that may be unknown, in order.
std::string Known(const hw::CallerView& c) {
  return Shown(c.location) + "|" + Shown(c.bbs_software) + "|" + Shown(c.user_record) + "|" + Shown(c.times_on) + "|" +
         Shown(c.last_call_date) + "|" + Shown(c.screen_rows) + "|" + Shown(c.expert) + "|" + Shown(c.rate);
}

TEST(KitCaller, EachFormatAsTheFileHasIt) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* name;
    const char* alias;
    const char* sysop;
    const char* bbs;
    int node;
    int32_t level;
    int minutes;
    std::string known;  // location|software|record|times on|last call|rows|expert|rate
  };
  const Case cases[] = {
      {"DOOR.SYS", Fixture("doorsys/DOOR.SYS"), "JOHN DOE", "Johnny", "Sam Sysop", "HARNESS BBS", 3, 100, 60,
       "Springfield, IL|?|17|42|01-15-94|24|0|19200"},
      {"door32.sys", Fixture("wwiv/door32.sys"), "Test Caller", "CALLER", "Sam Sysop", "HARNESS BBS", 1, 10, 239,
       "?|WWIV 5.9.0|2|?|?|?|?|38400"},
      {"DORINFO1.DEF", Fixture("dorinfo_def/DORINFO1.DEF"), "JOHN DOE", "", "SAM SYSOP", "THE BOARD", 1, 20, 60,
       "SPRINGFIELD, IL|?|?|?|?|?|?|2400"},
      {"CALLINFO.BBS", Fixture("callinfo_bbs/CALLINFO.BBS"), "JOHN DOE", "", "Sam Sysop", "HARNESS BBS", 3, 20, 60,
       "SPRINGFIELD, IL|?|42|17|12-31-93|24|0|9600"},
      {"SFDOORS.DAT", Fixture("sfdoors_dat/SFDOORS.DAT"), "JOHN DOE", "", "Sam Sysop", "HARNESS BBS", 3, 20, 60,
       "SPRINGFIELD, IL|?|42|?|?|?|?|14400"},
      // The name with the blanks the file has after it.
      {"TRIBBS.SYS", Fixture("tribbs_sys/TRIBBS.SYS"), "JOHN DOE  ", "", "SAM SYSOP", "THE BOARD", 3, 20, 60,
       "SPRINGFIELD, IL|?|42|?|?|?|0|14400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const hw::CallerView caller = CallerOf(c.file, c.bytes);
    EXPECT_EQ(caller.name, c.name);
    EXPECT_EQ(caller.alias, c.alias);
    EXPECT_EQ(caller.sysop_name, c.sysop);
    EXPECT_EQ(caller.bbs_name, c.bbs);
    EXPECT_EQ(caller.node, c.node);
    EXPECT_EQ(caller.security_level, c.level);
    EXPECT_EQ(caller.minutes_left, c.minutes);
    EXPECT_EQ(Known(caller), c.known);
    EXPECT_EQ(caller.line, hw::LineKind::kStandardInOut);  // the harness hands the caller over on /FD
  }
}

// A 0 the file holds is a 0, not unknown; a local session knows no file's
// fields at all.
TEST(KitCaller, ZeroAsReadAndTheLocalSession) {
  hw::CallerView seen;
  const auto flow = [&seen] { seen = hw::Caller(); };
  hwt::SetUp zeros;
  zeros.caller.times_on = 0;
  zeros.caller.screen_rows = 0;
  zeros.caller.location = "";
  EXPECT_EQ(hwt::Run({.name = "CALLER"}, flow, zeros).exit_status, 0);
  EXPECT_EQ(Known(seen), "|?|7|0|01-15-94|0|0|38400");

  hwt::SetUp local;
  local.local = true;
  EXPECT_EQ(hwt::Run({.name = "CALLER"}, flow, local).exit_status, 0);
  EXPECT_EQ(Known(seen), "?|?|?|?|?|?|?|?");
  EXPECT_EQ(seen.line, hw::LineKind::kLocal);
  EXPECT_TRUE(seen.local);
}

}  // namespace
