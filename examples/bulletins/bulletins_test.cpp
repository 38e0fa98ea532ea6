// BULLETINS on the kit's harness: a scripted caller moves the bar and
// scrolls with the keys as terminals send them, on the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hingework/hingework.h"
#include "hingework/testing.h"
#include "reader.h"

namespace hw = hingework;
namespace hwt = hingework::testing;

namespace {

constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kPageUp = "\x1b[5~";
constexpr const char* kPageDown = "\x1b[6~";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kEnd = "\x1b[F";

// A node directory of the test's own, its data directory holding three
// bulletins: forty lines of news, the rules, and an empty one.
class Board : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "bulletins-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    node_ = pattern;
    std::string news = "Hardware news\r\n";
    for (int line = 2; line <= 40; ++line) news += "line " + std::to_string(line) + "\r\n";
    Put("data/bulletins/01-news.txt", news);
    Put("data/bulletins/02-rules.txt", "Rules of the board\n\tNo flaming.\n\x1b[2Jsneaky\n");
    Put("data/bulletins/03-empty.txt", "");
    Put("data/bulletins/.hidden", "not one\n");
  }
  void TearDown() override { std::filesystem::remove_all(node_); }

  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a file's name, then what it holds
  void Put(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = std::filesystem::path(node_) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The caller presses the keys one after the other, looks, and hangs up.
  hwt::Outcome Visit(const std::vector<std::string>& keys, hwt::SetUp set_up = {}) const {
    hwt::Script caller;
    for (const std::string& key : keys) caller.Type(key);
    caller.Wait(1).HangUp();
    set_up.directory = node_;
    return hwt::Run(kBulletins, Bulletins, set_up, caller);
  }
  const std::string& Node() const { return node_; }
  // The row of the list the bar is on; 0 for none.
  static int BarRow(const hwt::Screen& screen) {
    int bar = 0;
    for (int row = 3; row <= 21; ++row) {
      if (screen.At(row, 3).bg == hw::kBlue) {
        EXPECT_EQ(bar, 0) << "a second bar on row " << row;
        bar = row;
      }
    }
    return bar;
  }

 private:
  std::string node_;
};

TEST_F(Board, TheListShowsEachBulletinUnderItsFirstLine) {
  const hwt::Outcome out = Visit({});
  EXPECT_EQ(out.screen.Row(1), std::string(27, ' ') + "Bulletins of HARNESS BBS") << out.screen.Text();
  EXPECT_EQ(out.screen.Row(3), "  1. Hardware news");
  EXPECT_EQ(out.screen.Row(4), "  2. Rules of the board");
  EXPECT_EQ(out.screen.Row(5), "  3. 03-empty.txt");  // no first line: the file's name
  EXPECT_FALSE(out.screen.Contains("not one"));
  EXPECT_EQ(out.screen.At(3, 3).fg, hw::kYellow);
  EXPECT_EQ(out.screen.At(4, 3).fg, hw::kLightGrey);
}

TEST_F(Board, TheBarFollowsTheKeys) {
  struct Case {
    std::vector<std::string> keys;
    int row;
  };
  const Case cases[] = {
      {{}, 3},
      {{kDown}, 4},
      {{"\x1bOB"}, 4},  // Down as an application-mode keypad sends it
      {{kDown, kDown, kDown}, 5},
      {{kDown, kUp}, 3},
      {{kUp}, 3},
      {{kEnd}, 5},
      {{kEnd, kHome}, 3},
      {{kPageDown}, 5},
      {{kDown, kDown, kPageUp}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    const hwt::Outcome out = Visit(c.keys);
    EXPECT_EQ(out.script_steps_left, 0);
    EXPECT_EQ(BarRow(out.screen), c.row) << out.screen.Text();
  }
}

TEST_F(Board, TheReaderScrolls) {
  struct Case {
    std::vector<std::string> keys;  // after Enter on the news
    std::string first;              // the text's first row
    std::string lines;
  };
  const Case cases[] = {
      {{}, "Hardware news", "Lines 1-19 of 40"},
      {{kDown}, "line 2", "Lines 2-20 of 40"},
      {{kDown, kUp}, "Hardware news", "Lines 1-19 of 40"},
      {{kPageDown}, "line 20", "Lines 20-38 of 40"},
      {{kPageDown, kPageDown}, "line 22", "Lines 22-40 of 40"},  // the last page ends with the text
      {{kEnd}, "line 22", "Lines 22-40 of 40"},
      {{kEnd, kPageUp}, "line 3", "Lines 3-21 of 40"},
      {{kPageDown, "\x1b[1~"}, "Hardware news", "Lines 1-19 of 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    std::vector<std::string> keys = {"\r"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    const hwt::Outcome out = Visit(keys);
    EXPECT_EQ(out.screen.Row(3), c.first) << out.screen.Text();
    EXPECT_NE(out.screen.Row(23).find(c.lines), std::string::npos) << out.screen.Row(23);
  }
}

TEST_F(Board, ADigitPicksEscAndQGoBackAndQLeaves) {
  hwt::Script caller;
  // Esc alone is Esc once the decoder's wait for more is over.
  caller.Type("2").Type("\x1b").Wait(1).Type("3").Type("q").Type("Q");
  hwt::SetUp set_up;
  set_up.directory = Node();
  const hwt::Outcome out = hwt::Run(kBulletins, Bulletins, set_up, caller);
  EXPECT_EQ(out.exit_status, 0) << out.standard_error;
  EXPECT_EQ(out.script_steps_left, 0);
  EXPECT_EQ(BarRow(out.screen), 5) << out.screen.Text();
  EXPECT_NE(out.activity_log.find("read \"Rules of the board\""), std::string::npos) << out.activity_log;
  EXPECT_NE(out.activity_log.find("read \"03-empty.txt\""), std::string::npos);
  EXPECT_NE(out.drop_file.find("\r\n60\r\n"), std::string::npos);  // the minutes written back (line 19)
}

TEST_F(Board, ABulletinsEscapeSequenceMovesNothing) {
  const hwt::Outcome out = Visit({"2"});
  EXPECT_EQ(out.screen.Row(3), "Rules of the board") << out.screen.Text();
  EXPECT_EQ(out.screen.Row(4), "        No flaming.");
  EXPECT_EQ(out.screen.Row(5), "[2Jsneaky");
}

TEST_F(Board, TheDirectoryTheOptionNamesAndNoneAtAll) {
  Put("elsewhere/x.txt", "Elsewhere\n");
  hwt::SetUp set_up;
  set_up.arguments = {"--bulletins", Node() + "/elsewhere"};
  hwt::Outcome out = Visit({}, set_up);
  EXPECT_EQ(out.screen.Row(3), "  1. Elsewhere") << out.screen.Text();

  set_up.arguments = {"--bulletins", Node() + "/nowhere"};
  out = Visit({"\r"}, set_up);
  EXPECT_TRUE(out.screen.Contains("There are no bulletins today.")) << out.screen.Text();
  EXPECT_EQ(out.exit_status, 0);
}

TEST_F(Board, ACallerWithoutAnsiIsTold) {
  hwt::SetUp set_up;
  set_up.caller.ansi = false;
  const hwt::Outcome out = Visit({"\r"}, set_up);
  EXPECT_TRUE(out.screen.Contains("BULLETINS needs a terminal with ANSI.")) << out.screen.Text();
  EXPECT_FALSE(out.screen.Contains("Hardware news"));
}

// In a local session the arrows are the sysop's: Down takes five of the
// 999 minutes and leaves the bar; Page Down still moves it.
TEST_F(Board, InALocalSessionTheArrowsAreTheSysops) {
  hwt::Script sysop;
  sysop.SysopPresses("Down").SysopPresses("PgDn").Type("Q");
  hwt::SetUp set_up;
  set_up.local = true;
  set_up.directory = Node();
  const hwt::Outcome out = hwt::Run(kBulletins, Bulletins, set_up, sysop);
  EXPECT_EQ(out.script_steps_left, 0);
  EXPECT_EQ(BarRow(out.screen), 5) << out.screen.Text();
  EXPECT_NE(out.status_lines[1].find(" 994 "), std::string::npos) << out.status_lines[1];
}

}  // namespace
