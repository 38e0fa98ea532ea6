// The door's own log and the files its nodes share.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/session/door_data.h"
#include "framework/state/options.h"
#include "hingework/hingework.h"
#include "hingework/testing.h"
#include "tests/support/fake_platform.h"

namespace hwt = hingework::testing;
namespace hw = hingework;
namespace fs = std::filesystem;

namespace {

// Runs small doors through the test harness in a temporary directory, then reads back what they
// left on disk along with the outcome's exit status and logs. The log tests follow hw::Log into a
// file, and the data tests follow ChangeDataFile through its naming, its locking between processes
// and its refusals. Files stay between runs that share a directory, so a later run can build on an
// earlier one. The last test runs no door: it sets the options and asks for the directory report
// directly.
const hw::DoorIdentity kDoor{.name = "GUESS IT"};

// Binary mode keeps the CR LF ends as they are, so the comparisons are exact. A file that cannot
// be opened reads as an empty string, not as an error.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KitLog, OneLineAnEventBesideTheErrorLog) {
  fake::TempDir dir;
  hwt::SetUp set_up;
  set_up.directory = dir.path();
  const hwt::Outcome out = hwt::Run(
      kDoor,
      [] {
        hw::Log("won in 5 tries");
        // CR, LF and ESC each come out as one question mark, so the text cannot begin a second log
        // line or send a terminal command; the "[2J" left behind is plain text.
        hw::Log("a\r\nsecond\x1b[2J line");
      },
      set_up);
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_EQ(out.activity_log,
            "12-20-2026 10:00:00 node 1 JOHN DOE: won in 5 tries\r\n"
            "12-20-2026 10:00:00 node 1 JOHN DOE: a??second?[2J line\r\n");
  // The file name comes from the door's name: "GUESS IT" in lower case, with a hyphen for the
  // blank.
  EXPECT_EQ(Read(fs::path(dir.path()) / "guess-it.log"), out.activity_log);

  set_up.arguments = {"--door-log", dir.path() + "/elsewhere.txt"};
  hwt::Run(
      kDoor, [] { hw::Log("there"); }, set_up);
  EXPECT_NE(Read(fs::path(dir.path()) / "elsewhere.txt").find("JOHN DOE: there"), std::string::npos);
}

// A log the door cannot write is the sysop's trouble, told once; the caller
// plays on.
TEST(KitLog, AnUnwritableLogIsToldOnceAndTheSessionGoesOn) {
  fake::TempDir dir;
  // A directory holding the log's name makes opening it for writing fail even for root, which
  // removing file permissions would not do.
  fs::create_directory(fs::path(dir.path()) / "guess-it.log");
  hwt::SetUp set_up;
  set_up.directory = dir.path();
  const hwt::Outcome out = hwt::Run(
      kDoor,
      [] {
        hw::Log("one");
        hw::Log("two");
        hw::Write("still playing");
      },
      set_up);
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_TRUE(out.screen.Contains("still playing"));
  const std::string told = "the door's log " + dir.path() + "/guess-it.log cannot be written";
  const size_t first = out.standard_error.find(told);
  EXPECT_NE(first, std::string::npos) << out.standard_error;
  // Searching from first + 1 finds a second telling. Had the first search failed, npos + 1 would
  // wrap to 0 and this check would pass, so the check above it has to stay.
  EXPECT_EQ(out.standard_error.find(told, first + 1), std::string::npos);
  EXPECT_NE(out.error_log.find("guess-it.log"), std::string::npos) << out.error_log;
}

class KitData : public ::testing::Test {
 protected:
  // Each call builds a fresh SetUp, so arguments do not carry over to the next run; only the files
  // in dir do.
  hwt::Outcome Run(const std::function<void()>& flow, std::vector<std::string> arguments = {}) {
    hwt::SetUp set_up;
    set_up.directory = dir.path();
    set_up.arguments = std::move(arguments);
    return hwt::Run(kDoor, flow, set_up);
  }
  fake::TempDir dir;
};

// By default `data` beside the configuration file, made at first use;
// --door-data elsewhere.
TEST_F(KitData, WhereTheDataDirectoryIs) {
  std::string seen;
  const auto flow = [&seen] {
    seen = hw::DataDirectory();
    // The change gets the file's whole text and returns the whole new text. At first use it gets
    // an empty string, so the file becomes one line.
    hw::ChangeDataFile("SCORES.TXT", [](std::string scores) { return scores + "JOHN 5\n"; });
  };
  EXPECT_EQ(Run(flow).exit_status, 0);
  // canonical() throws if the path does not exist, so this also shows that the directory was made,
  // however the path is spelt.
  EXPECT_EQ(fs::canonical(seen), fs::canonical(fs::path(dir.path()) / "data"));
  EXPECT_EQ(Read(fs::path(dir.path()) / "data" / "SCORES.TXT"), "JOHN 5\n");
  EXPECT_EQ(Run(flow).exit_status, 0);
  EXPECT_EQ(Read(fs::path(dir.path()) / "data" / "SCORES.TXT"), "JOHN 5\nJOHN 5\n");

  fs::create_directory(fs::path(dir.path()) / "shared");
  EXPECT_EQ(Run(flow, {"--door-data", dir.path() + "/shared"}).exit_status, 0);
  EXPECT_EQ(seen, dir.path() + "/shared");
  // One line, not three: the shared directory starts empty, while the default one already holds
  // two.
  EXPECT_EQ(Read(fs::path(dir.path()) / "shared" / "SCORES.TXT"), "JOHN 5\n");
  // The temporary is gone; the lock file stays, for the next.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(dir.path()) / "shared")) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order, so the names are sorted before comparing the full list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SCORES.TXT", "SCORES.TXT.lock"}));
}

TEST_F(KitData, ANameThatIsAPathOrAChangeThatThrowsChangesNothing) {
  dir.Write("data/SCORES.TXT", "kept\n");
  struct Case {
    const char* what;
    std::function<void()> flow;
  };
  const Case cases[] = {
      {"a path", [] { hw::ChangeDataFile("../door.cfg", [](std::string) { return std::string("x"); }); }},
      {"a name that is ..", [] { (void)hw::ReadDataFile(".."); }},
      {"a change that throws",
       [] { hw::ChangeDataFile("SCORES.TXT", [](std::string) -> std::string { throw std::runtime_error("no"); }); }},
  };
  const std::string configuration = Read(fs::path(dir.path()) / "door.cfg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.flow).exit_status, 6);
    // Only the last case names SCORES.TXT itself; there the kept text shows that a throw from the
    // change leaves the old contents in place.
    EXPECT_EQ(Read(fs::path(dir.path()) / "data" / "SCORES.TXT"), "kept\n");
  }
}

// Two nodes at once, each adding to a counter a hundred times: no change is
// lost.
TEST_F(KitData, TwoNodesAtOnceLoseNoChange) {
  const auto count = [] {
    for (int i = 0; i < 100; ++i) {
      // std::stoi throws on an empty string, so a new file counts as 0: "" becomes "1", and "41"
      // becomes "42".
      hw::ChangeDataFile("COUNT", [](std::string n) { return std::to_string((n.empty() ? 0 : std::stoi(n)) + 1); });
    }
  };
  // Each node has a directory of its own, as under a BBS; the data is shared.
  const std::string shared = dir.path() + "/shared";
  fs::create_directory(shared);
  pid_t nodes[2];
  for (int n = 0; n < 2; ++n) {
    // Door state is global to a process, so two nodes need two processes, and the lock is tried
    // between processes as it is in use.
    nodes[n] = fork();
    ASSERT_GE(nodes[n], 0);
    if (nodes[n] == 0) {
      hwt::SetUp set_up;
      set_up.directory = dir.path() + "/node" + std::to_string(n + 1);
      set_up.arguments = {"--door-data", shared};
      // _exit ends the child here, so it neither runs the remaining tests nor unwinds the fixture
      // it shares with the parent.
      _exit(hwt::Run(kDoor, count, set_up).exit_status == 0 ? 0 : 1);
    }
  }
  for (pid_t node : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(node, &status, 0), node);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 2 nodes times 100 changes. If both could read "41" before either wrote, both would write "42"
  // and the total would fall short.
  EXPECT_EQ(Read(fs::path(shared) / "COUNT"), "200");
}

// Another user's link in the data directory is not followed: the file it
// points to stays as it was.
TEST_F(KitData, AnotherUsersLinkIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user's";
  const std::string target = dir.Write("target", "theirs\n");
  fs::create_directory(fs::path(dir.path()) / "data");
  const std::string link = dir.path() + "/data/SCORES.TXT";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // lchown changes the owner of the link itself; chown would follow it and change the target
  // instead.
  ASSERT_EQ(lchown(link.c_str(), 4242, 4242), 0);
  const hwt::Outcome out = Run([] { hw::ChangeDataFile("SCORES.TXT", [](std::string s) { return s + "mine\n"; }); });
  EXPECT_EQ(out.exit_status, 6);
  EXPECT_EQ(Read(target), "theirs\n");
  EXPECT_NE(out.error_log.find("SCORES.TXT"), std::string::npos) << out.error_log;
}

TEST(KitDataCheck, SaysWhenTheDirectoryCannotBeHad) {
  fake::World world;
  hw::CommandLine options;
  // /etc/passwd is a regular file, so no directory can be made below it, even by root.
  options.door_data = "/etc/passwd/data";
  hw::SetOptions(options);
  EXPECT_EQ(hw::DataDirectoryReport(),
            "note: the door's data directory /etc/passwd/data cannot be made or written here: set --door-data DIR "
            "to one the door may write in");
  fake::TempDir dir;
  options.door_data = dir.path();
  hw::SetOptions(options);
  EXPECT_EQ(hw::DataDirectoryReport(), "door data: " + dir.path());
}

}  // namespace
