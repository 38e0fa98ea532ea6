// The press-Enter pause and the screen-file viewer.
#include <gtest/gtest.h>

#include "framework/input/file_viewer.h"
#include "framework/input/pause.h"
#include "framework/output/screen_control.h"
#include "framework/output/status_line.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_clock.h"
#include "framework/state/door_state.h"
#include "framework/state/options.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

const std::string E = "\x1b";

// Each test scripts the caller through world, calls the pause or the viewer, then compares two
// views of the result: the bytes sent down the line and the rows of the fake console. The cursor
// starts at row 10, column 7, so a call that fails to put it back is noticed.
class PauseAndViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    world.StartRemoteSession();
    door.cursor_row = 10;
    door.cursor_col = 7;
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(PauseAndViewer, AnsiPausePromptOnRow23CentredAndWipedAfterwards) {
  // Input is queued before the call with a time stamp 500 ahead on the fake clock, because
  // PauseForEnter does not return to the test until it has its Enter.
  world.line.CallerSends(world.In(500), "secret\r");
  PauseForEnter();
  EXPECT_NE(world.line.sent.find(E + "[23;26f"), std::string::npos);
  EXPECT_EQ(world.line.sent.find("secret"), std::string::npos);  // not echoed
  EXPECT_EQ(fake::ScreenRow(23), std::string(80, ' '));
  EXPECT_EQ(door.cursor_row, 10);
  EXPECT_EQ(door.cursor_col, 7);
  WriteText("next", {});
  // Screen columns count from 1 and string offsets from 0, so column 7 is offset 6. This shows
  // that later text really lands at the restored position.
  EXPECT_EQ(fake::ScreenRow(10).substr(6, 4), "next");
}

TEST_F(PauseAndViewer, AnsiPauseOnTheBottomRowScrollsFirst) {
  // Row 23 already holds text and is also where the prompt goes, so the text must move up to row
  // 22 first or the prompt would overwrite it.
  WriteText("bottom line", {.row = 23, .col = 1});
  world.line.CallerSends(world.In(500), "\r");
  PauseForEnter();
  EXPECT_EQ(fake::ScreenRow(22).substr(0, 11), "bottom line");
  EXPECT_EQ(door.cursor_row, 23);
  EXPECT_EQ(door.cursor_col, 1);
}

TEST_F(PauseAndViewer, PlainPauseOnTheNextLineStaysThere) {
  door.ansi_mode = false;
  door.cursor_row = 5;
  world.line.CallerSends(world.In(500), "\r");
  PauseForEnter();
  // Comparing everything sent proves that no escape sequence goes out in plain mode, neither to
  // place the prompt nor to wipe it. The line break takes the cursor from row 5 to 6, and 27
  // blanks stand before the 27-character prompt.
  EXPECT_EQ(world.line.sent, "\r\n" + std::string(27, ' ') + " Press (ENTER) to Continue ");
  EXPECT_EQ(door.cursor_row, 6);
}

TEST_F(PauseAndViewer, EveryByteOfAScreenFileGoesOutIn256BytePieces) {
  // The lengths sit around the piece size: 256 bytes must not leave an empty second piece, 257
  // leaves one of a single byte, and 600 splits into 256, 256 and 88.
  struct Case {
    size_t length;
    std::vector<size_t> pieces;
  } cases[] = {{0, {}}, {1, {1}}, {255, {255}}, {256, {256}}, {257, {256, 1}}, {600, {256, 256, 88}}};
  for (const Case& c : cases) {
    std::string bytes;
    // The letters repeat every 26 bytes, which does not divide 256, so a piece sent twice or out
    // of order changes the text.
    for (size_t i = 0; i < c.length; ++i) bytes += static_cast<char>('A' + i % 26);
    dir.Write("7", bytes);
    world.line.sends.clear();
    world.line.sent.clear();
    DisplayFile("7", {});
    std::vector<size_t> sizes;
    for (const std::string& s : world.line.sends) sizes.push_back(s.size());
    EXPECT_EQ(sizes, c.pieces) << c.length;
    EXPECT_EQ(world.line.sent, bytes);
  }
}

// A SAUCE record, as art tools append it: 128 bytes from "SAUCE00", with the
// number of comment lines at offset 104.
std::string SauceRecord(int comment_lines) {
  std::string record =
      "SAUCE00"
      "My Title" +
      std::string(27, ' ') + "Artist" + std::string(14, ' ');
  // The group has to be a std::string for the zero byte to be appended as a character. The text
  // built so far is 77 bytes long, so the record must be resized to 128 before offset 104 can be
  // written.
  record += std::string("Group") + '\0' + '\x18' + "20240101";
  record.resize(128, '\0');
  record[104] = static_cast<char>(comment_lines);
  return record;
}

// The cut is made only when a Ctrl-Z stands directly before the record, or before a comment block
// whose size agrees with the record's count. In the other cases the whole file goes out.
TEST_F(PauseAndViewer, AScreenWithASauceRecordIsShownUpToItsCtrlZ) {
  const std::string art = E + "[1;33mart" + E + "[0m\r\n";
  // Five bytes of tag and two lines of 64 make 133 bytes, which is the block a count of 2 calls
  // for.
  const std::string two_comments = "COMNT" + std::string(64, 'a') + std::string(64, 'b');
  struct Case {
    const char* what;
    std::string file;
    std::string shown;
  } cases[] = {
      {"a record", art + '\x1a' + SauceRecord(0), art},
      {"comments and a record", art + '\x1a' + two_comments + SauceRecord(2), art},
      {"a Ctrl-Z and no record", art + '\x1a' + "after", art + '\x1a' + "after"},
      {"a record without the Ctrl-Z before it", art + SauceRecord(0), art + SauceRecord(0)},
      {"a comment count but no comments", art + '\x1a' + SauceRecord(1), art + '\x1a' + SauceRecord(1)},
      {"nothing but the record", std::string(1, '\x1a') + SauceRecord(0), ""},
      {"the record alone, no Ctrl-Z", SauceRecord(0), SauceRecord(0)},
  };
  for (const Case& c : cases) {
    dir.Write("7", c.file);
    world.line.sent.clear();
    ClearScreen(0);
    world.line.sent.clear();
    DisplayFile("7", {});
    EXPECT_EQ(world.line.sent, c.shown) << c.what;
    // The console shows what the caller sees, no record text.
    std::string screen;
    for (int row = 1; row <= 23; ++row) screen += fake::ScreenRow(row);
    // The check works both ways: record text must be on the console exactly when the caller is
    // sent it too.
    EXPECT_EQ(screen.find("SAUCE00") != std::string::npos, c.shown.find("SAUCE00") != std::string::npos) << c.what;
  }
}

TEST_F(PauseAndViewer, AScreenReadInBlocksKeepsItsPiecesAndTheirSteps) {
  // Over a read block (64 KiB) the pieces stay 256 bytes, and a hang-up is
  // still acted on at the piece that saw it.
  std::string bytes(3 * 65536 + 300, '\0');
  // i * 7 alone repeats every 256 bytes and would make all pieces alike; the i / 251 term shifts
  // the pattern so that swapped or repeated pieces differ.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  dir.Write("4", bytes);
  DisplayFile("4", {});
  EXPECT_TRUE(world.line.sent == bytes);
  // Three blocks give 768 pieces and the last 300 bytes give two more, 256 and 44. Index 256 below
  // is the first piece of the second block.
  ASSERT_EQ(world.line.sends.size(), 3u * 256 + 2);
  EXPECT_EQ(world.line.sends[256].size(), 256u);
  EXPECT_EQ(world.line.sends.back().size(), 300u - 256);

  world.line.sends.clear();
  world.line.sent.clear();
  // Piece 300 lies in the second read block, since 300 * 256 is 76800 and a block is 65536. It
  // still counts as sent, and nothing may follow it.
  world.line.on_send = [this](std::string_view) {
    if (world.line.sends.size() == 300) world.line.HangUpAt(world.Now());
  };
  EXPECT_THROW(DisplayFile("4", {}), platform::ProgramEnd);
  EXPECT_EQ(world.line.sent, bytes.substr(0, 300 * 256));
}

TEST_F(PauseAndViewer, AnEmptyFileStillPauses) {
  dir.Write("3", "");
  world.line.CallerSends(world.In(500), "\r");
  DisplayFile("3", {.pause = true});
  EXPECT_NE(world.line.sent.find("ENTER"), std::string::npos);
}

TEST_F(PauseAndViewer, TheFileIsFoundByItsTrimmedNameIgnoringCase) {
  dir.Write("menu", "the menu");
  EXPECT_TRUE(DisplayFile("  MENU ", {}));
  EXPECT_EQ(world.line.sent, "the menu");
}

// --screens names where the screens are, for a door run from a node
// directory of its own; without it they are in the working directory.
TEST_F(PauseAndViewer, ScreensComeFromTheScreensDirectory) {
  dir.Write("art/menu", "the art's menu");
  // Both files match the name, so the text sent tells which directory was searched. The option is
  // spelled ART while the directory is art, so case is ignored there too.
  dir.Write("MENU", "the node's menu");
  CommandLine options;
  options.screens = dir.path() + "/ART";
  SetOptions(options);
  DisplayFile("MENU", {});
  // Options live outside the door state, so they are put back to their defaults before the second
  // lookup, which then uses the working directory.
  SetOptions({});
  EXPECT_EQ(world.line.sent, "the art's menu");
  world.line.sent.clear();
  DisplayFile("MENU", {});
  EXPECT_EQ(world.line.sent, "the node's menu");
}

TEST_F(PauseAndViewer, AMissingFileSaysSoAndWaitsTwoSeconds) {
  int64_t start = world.Now();
  EXPECT_FALSE(DisplayFile("42", {.pause = true}));
  EXPECT_GE(world.Now() - start, 1900);
  EXPECT_NE(world.line.sent.find("File not found!" + E + "[0m\a"), std::string::npos);
  // The pause was asked for, but a missing file returns false without prompting.
  EXPECT_EQ(world.line.sent.find("ENTER"), std::string::npos);
}

TEST_F(PauseAndViewer, LocalKeysDuringADisplayAreSwallowedOnePerPiece) {
  // 600 bytes make three pieces, so three of the four keys are taken and one remains.
  dir.Write("5", std::string(600, 'x'));
  world.keyboard.Press(world.Now(), "a");
  world.keyboard.Press(world.Now(), "b");
  world.keyboard.Press(world.Now(), "c");
  world.keyboard.Press(world.Now(), "d");
  world.line.CallerSends(world.Now(), "q");
  DisplayFile("5", {});
  EXPECT_EQ(world.keyboard.KeysLeft(), 1u);
  EXPECT_EQ(world.line.ReceiveByte(), 'q');  // the caller's bytes wait for the next input
}

TEST_F(PauseAndViewer, AScreenFileLeavesTheStatusLinesOnRows24And25) {
  ShowStatusLine();
  const std::string row24 = fake::ScreenRow(24), row25 = fake::ScreenRow(25);
  // Without this check, two blank rows would compare equal below and prove nothing.
  ASSERT_TRUE(row25.find("HOME=Help") != std::string::npos);
  // A clear, text placed on row 25, a clear to the end of the screen, and
  // enough lines to scroll: all of it stays in rows 1 to 23.
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + "\r\n";
  dir.Write("9", E + "[2J" + E + "[25;1Hbottom" + E + "[1;1Htop" + E + "[J" + lines + "end!");
  DisplayFile("9", {});
  EXPECT_EQ(fake::ScreenRow(24), row24);
  EXPECT_EQ(fake::ScreenRow(25), row25);
  EXPECT_EQ(fake::ScreenRow(23).substr(0, 3), "end");
  EXPECT_EQ(fake::ScreenRow(22).substr(0, 7), "line 30");
  EXPECT_EQ(platform::console().WindowBottom(), 23);
  // The caller gets the file as it is.
  EXPECT_NE(world.line.sent.find(E + "[25;1Hbottom"), std::string::npos);
}

TEST_F(PauseAndViewer, DisplayOffKeepsTheConsoleCurrentAndALocalSessionShowsOnlyTheSysop) {
  dir.Write("2", "two");
  door.local_display = false;
  DisplayFile("2", {});
  EXPECT_EQ(world.line.sent, "two");
  EXPECT_EQ(fake::ScreenRow(1).substr(0, 3), "two");

  world.line.sent.clear();
  door.local_display = true;
  door.local_mode = 1;
  DisplayFile("2", {});
  EXPECT_EQ(world.line.sent, "");
  EXPECT_EQ(fake::ScreenRow(1).substr(0, 3), "two");
}

TEST_F(PauseAndViewer, AHangUpDuringAScreenFileStopsItAndEndsTheSession) {
  dir.Write("8", std::string(10'000, 'z'));
  world.line.on_send = [this](std::string_view) {
    if (world.line.sends.size() == 3) world.line.HangUpAt(world.Now());
  };
  EXPECT_THROW(DisplayFile("8", {.pause = true}), platform::ProgramEnd);
  EXPECT_EQ(world.line.sent.size(), 3u * 256);
  // 768 characters fill nine rows of 80 and 48 columns of the tenth, which is where the message
  // appears.
  EXPECT_NE(fake::ScreenRow(10).find("Carrier lost ..."), std::string::npos);
}

}  // namespace
