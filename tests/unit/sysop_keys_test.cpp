// The sysop's keys on the fake platform: the key table, the local display
// switch, the shell, the chat and the repaint that gives the caller the
// screen back. The outer line editor is a real LineInput call.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/dropfiles/drop_files.h"
#include "framework/ending/session_end.h"
#include "framework/input/line_input.h"
#include "framework/input/sysop_chat.h"
#include "framework/input/sysop_keys.h"
#include "framework/output/clear_to_eol.h"
#include "framework/output/repaint.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_clock.h"
#include "framework/state/door_state.h"
#include "platform/console.h"
#include "platform/console_dump.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/painter.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/fake_platform.h"

using namespace hingework;
using namespace std::string_literals;
namespace scan = platform::scan;

namespace {

const std::string kEsc = "\x1b";

// SysopKey takes an extended key as its scan code times 256, which keeps it apart from plain
// characters: 0x2D becomes 0x2D00, while 0x2D by itself is a hyphen.
int Code(unsigned char scan_code) { return scan_code * 256; }

// The same key as the string the fake keyboard delivers, for presses that go through LineInput;
// Code is for direct calls of SysopKey.
std::string Key(unsigned char scan_code) { return platform::ExtendedKey(scan_code); }

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Runs a remote session whose clock starts at 10:00 with 60 minutes left. A test either calls
// SysopKey directly, or schedules keys, caller bytes and callbacks first and then runs Input,
// which meets them as the fake time reaches each one.
class SysopKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    world.StartRemoteSession(10, 0, 1);
    door.door_name = "ZENTHARO";
    door.sysop_flag = " ";
    door.cursor_row = 5;
    door.cursor_col = 1;
    WithTerminal(true);
  }
  void WithTerminal(bool terminal) { world.process.has_terminal = terminal; }
  void Press(int64_t after_ms, const std::string& key) { world.keyboard.Press(world.In(after_ms), key); }
  // The bytes come 50 ms apart, the first one 50 ms after after_ms: "ab" from 0 arrives at 50 and
  // 100, ahead of a key pressed at 500.
  void CallerTypes(int64_t after_ms, const std::string& text) {
    int64_t at = world.In(after_ms);
    for (char c : text) world.line.CallerSends(at += 50, std::string(1, c));
  }
  // The outer line editor, as the viewer's menu runs it.
  void Input() { LineInput({.prompt_fg = 11}); }

  // Some text in colour on the rows the caller sees, and rows 24-25 marked.
  void PaintSomething() {
    WriteText("Top line", {.fg = 14, .bg = 1, .row = 1, .col = 1});
    WriteText("blinking", {.fg = 12, .row = 3, .col = 30, .blink = true});
    WriteText(std::string(80, '#'), {.fg = 10, .bg = 4, .row = 22, .col = 1});
    // Column 80 of row 23 by cell: written, it would scroll the window.
    WriteText(std::string(79, '='), {.fg = 11, .row = 23, .col = 1});
    platform::console().PutCell(23, 80, '|', 0x0B);
    platform::console().WriteAt(24, 1, "STATUSLINE24", 0, 7);
    platform::console().WriteAt(25, 1, "STATUSLINE25", 0, 7);
    // Text typed next starts at row 5, column 1, which is cell 4 * 80 + 0 in the images the tests
    // expect.
    door.cursor_row = 5;
    door.cursor_col = 1;
  }
  // Compares the first 23 * 80 = 1840 cells. Rows 24 and 25 stay out because the status lines are
  // drawn again with the time and settings of the moment.
  static bool SameTextRows(const platform::ScreenImage& a, const platform::ScreenImage& b) {
    return std::equal(a.begin(), a.begin() + 23 * platform::kScreenCols, b.begin());
  }

  fake::World world;
};

// --- the key table --------------------------------------------------------

TEST_F(SysopKeys, UpAndDownMoveTheTimeFiveMinutesAPressAndLeftRightTheLevel) {
  door.security_level = 10;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(SysopKey(Code(scan::kUp)));
  // The adjustment is subtracted from the time left, so adding time makes it negative: 60 - 0 -
  // (-15) is 75.
  EXPECT_EQ(door.minutes_adjust, -15);
  EXPECT_EQ(door.minutes_left, 75);
  EXPECT_EQ(fake::ScreenRow(25).substr(70, 3), " 75");  // shown at once

  SysopKey(Code(scan::kDown));
  EXPECT_EQ(door.minutes_left, 70);

  SysopKey(Code(scan::kRight));
  SysopKey(Code(scan::kRight));
  SysopKey(Code(scan::kLeft));
  EXPECT_EQ(door.security_level, 11);
  EXPECT_EQ(fake::ScreenRow(25).substr(14, 10), "Sec(0)=11 ");
}

TEST_F(SysopKeys, DownBelowTwoMinutesEndsTheSessionOnTheNextPass) {
  door.minutes_left_at_start = 11;
  door.minutes_left = 11;
  Press(1000, Key(scan::kDown));
  Press(2000, Key(scan::kDown));  // 1 minute left
  // This Enter would end the input line after 20 seconds, so a session that is not cut off returns
  // from Input and fails the throw check.
  CallerTypes(20'000, "\r");
  // In counts from the present fake time, so the moment is worked out before Input moves the
  // clock.
  const int64_t second_press = world.In(2000);
  EXPECT_THROW(Input(), platform::ProgramEnd);
  EXPECT_TRUE(Contains(world.line.sent, "Sorry, but your time has expired!"));
  EXPECT_LT(world.Now(), second_press + 1000);
}

TEST_F(SysopKeys, TheToggleKeysShowTheHelpBarEachTimeWithTheNewSetting) {
  // Each case names a flag by pointer to member and the index of its Y or N on row 25. With the
  // two leading blanks, "F3=Print[" ends at index 10, so its letter is at 11.
  struct Case {
    unsigned char scan;
    bool DoorState::*flag;
    size_t column;  // 0-based, inside the brackets on row 25
  };
  for (const Case& c : {Case{scan::kF3, &DoorState::printer_on, 11}, Case{scan::kF4, &DoorState::page_bell, 23},
                        Case{scan::kF7, &DoorState::caller_alarm, 46}}) {
    SCOPED_TRACE(c.column);
    door.*c.flag = false;
    SysopKey(Code(c.scan));
    EXPECT_TRUE(door.*c.flag);
    EXPECT_EQ(door.help_bar_shown, 1);
    EXPECT_TRUE(Contains(fake::ScreenRow(25), "F10=Chat"));
    EXPECT_EQ(fake::ScreenRow(25)[c.column], 'Y');

    SysopKey(Code(c.scan));
    EXPECT_FALSE(door.*c.flag);
    EXPECT_EQ(door.help_bar_shown, 1);  // shown again, not toggled away
    EXPECT_EQ(fake::ScreenRow(25)[c.column], 'N');
  }
}

TEST_F(SysopKeys, HomeTogglesBetweenTheHelpBarAndTheInformationLines) {
  SysopKey(Code(scan::kHome));
  EXPECT_EQ(door.help_bar_shown, 1);
  EXPECT_TRUE(Contains(fake::ScreenRow(25), "F10=Chat"));
  SysopKey(Code(scan::kHome));
  EXPECT_EQ(door.help_bar_shown, 0);
  EXPECT_TRUE(Contains(fake::ScreenRow(25), "HOME=Help"));
}

TEST_F(SysopKeys, TheSysopFlagChangesOnlyForPcboardAndUsersSys) {
  struct Case {
    int16_t kind;
    std::vector<unsigned char> keys;
    std::string flag;
  };
  // The same key twice clears the flag, the other key replaces it, and kind 3 keeps the blank it
  // had.
  const Case cases[] = {
      {1, {scan::kAltX}, "X"},
      {1, {scan::kAltX, scan::kAltX}, " "},
      {2, {scan::kAltN, scan::kAltN}, " "},
      {1, {scan::kAltX, scan::kAltN}, "N"},
      {2, {scan::kAltN, scan::kAltX}, "X"},
      {3, {scan::kAltX}, " "},
      {3, {scan::kAltN, scan::kAltX}, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.keys.size() << " keys, " << c.flag);
    door.drop_file_kind = c.kind;
    door.sysop_flag = " ";
    // Filler that the new status line must cover; a dot left over means row 24 was not drawn.
    platform::console().WriteAt(24, 1, std::string(80, '.'), 7, 0);
    for (unsigned char k : c.keys) EXPECT_FALSE(SysopKey(Code(k)));
    EXPECT_EQ(door.sysop_flag, c.flag);
    // The status lines are drawn again whatever the kind.
    EXPECT_EQ(fake::ScreenRow(24).find('.'), std::string::npos);
    if (c.kind != 3) {
      EXPECT_EQ(fake::ScreenRow(24)[73], c.flag[0]);
    }
  }
}

TEST_F(SysopKeys, EscOutsideChatAndF10InsideChatDoNothing) {
  door.last_input = "typed";
  // A true result ends the line being typed. Esc and the let-go key give false outside a chat and
  // true inside one, while F10 inside a chat gives false and sends nothing.
  EXPECT_FALSE(SysopKey(27));
  EXPECT_FALSE(SysopKey(Code(scan::kLetGo))) << "a detach outside a chat";
  EXPECT_EQ(door.last_input, "typed");

  door.chat_active = 1;
  EXPECT_FALSE(SysopKey(Code(scan::kF10)));
  EXPECT_EQ(world.line.sent, "");
  EXPECT_EQ(door.last_input, "typed");

  EXPECT_TRUE(SysopKey(27));  // Esc in chat ends the chat line at once
  EXPECT_TRUE(SysopKey(Code(scan::kLetGo)));
}

TEST_F(SysopKeys, OtherCodesDoNothing) {
  const platform::ScreenImage before = platform::console().Cells();
  // 0x2D and 0x48 are plain characters without the factor 256, and 0x1B00 has the code of Esc in
  // the high byte, where it does not count as Esc.
  for (int code : {0, int{'a'}, 13, 8, Code(scan::kF1), Code(scan::kF2), Code(scan::kF6), Code(scan::kEnd),
                   Code(scan::kPageUp), 0x2D, 0x48, 0x1B00}) {
    EXPECT_FALSE(SysopKey(code)) << code;
  }
  EXPECT_EQ(platform::console().Cells(), before);
  EXPECT_EQ(world.line.sent, "");
  EXPECT_EQ(door.minutes_adjust, 0);
  EXPECT_EQ(world.process.shells, 0);
}

TEST_F(SysopKeys, F8SendsTheCallerBackWithTheFarewellAndTheWriteBack) {
  fake::TempDir dir;
  door.drop_file_path = dir.Write("DOOR.SYS", fixtures::DoorSys({}));
  ReadDoorSys();
  // Start-up's dispatch does not run here, so the test itself gives the kind that goes with
  // DOOR.SYS.
  door.drop_file_kind = 3;
  door.local_mode = 0;
  Press(100, Key(scan::kRight));
  Press(200, Key(scan::kF8));
  EXPECT_THROW(Input(), platform::ProgramEnd);
  EXPECT_TRUE(Contains(world.line.sent, "Thank you for using "));
  const std::string written = dir.Read("DOOR.SYS");
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = written.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(written.substr(start, end - start));
  }
  ASSERT_GE(lines.size(), 15u);
  EXPECT_EQ(lines[14], "11");  // the level, one up
  EXPECT_EQ(world.line.closes, 1);
}

TEST_F(SysopKeys, NothingTheCallerSendsTriggersASysopKey) {
  door.drop_file_kind = 1;
  std::string every_byte;
  for (int b = 0; b < 256; ++b) {
    // Enter is left out because it would end the line before the other bytes were read; the one
    // added at the end closes it.
    if (b != '\r') every_byte += static_cast<char>(b);
  }
  // What terminals send for the keys of the table, and the door's own codes.
  for (const std::string& sequence :
       {"\x1b[A"s, "\x1b[B"s,   "\x1b[C"s,   "\x1b[D"s,   "\x1b[H"s,   "\x1bOH"s,   "\x1b[1~"s,  "\x1bOR"s,
        "\x1bOS"s, "\x1b[15~"s, "\x1b[18~"s, "\x1b[19~"s, "\x1b[20~"s, "\x1b[21~"s, "\x1b[13~"s, "\x1b[[C"s,
        "\x1bx"s,  "\x1bn"s,    "\x1b"s,     "\x00\x48"s, "\x00\x44"s, "\x00\x3f"s}) {
    // The s suffix on the literals keeps their zero bytes: "\x00\x48"s is two bytes long, where a
    // plain literal would make an empty string.
    every_byte += sequence;
  }
  CallerTypes(100, every_byte + "\r");
  Input();
  EXPECT_EQ(door.minutes_adjust, 0);
  EXPECT_EQ(door.security_level, 0);
  EXPECT_EQ(door.sysop_flag, " ");
  EXPECT_EQ(door.printer_on + door.page_bell + door.caller_alarm, 0);
  EXPECT_TRUE(door.local_display);
  EXPECT_EQ(door.help_bar_shown, 0);
  EXPECT_EQ(world.process.shells, 0);
  EXPECT_FALSE(Contains(world.line.sent, "CHAT"));
  EXPECT_FALSE(Contains(world.line.sent, "Thank you"));
}

// --- the local display ----------------------------------------------------

TEST_F(SysopKeys, F9BlanksTheSysopsTerminalWhileTheConsoleFollowsTheCaller) {
  PaintSomething();
  const platform::ScreenImage before = platform::console().Cells();
  // F9 changes what the sysop's terminal is given, not the cells: FrameOf yields blanks for a
  // blanked console, while Cells still equals the image taken before. A dump and the repaint for
  // the caller need the cells to stay current.
  SysopKey(Code(scan::kF9));
  EXPECT_FALSE(door.local_display);
  platform::Console& console = platform::console();
  EXPECT_TRUE(console.Blanked()) << "the sysop's terminal shows a blank screen";
  for (uint16_t cell : platform::FrameOf(console, 25, 80).cells) ASSERT_EQ(cell, platform::MakeCell(' ', 0x07));
  EXPECT_EQ(console.Cells(), before) << "the console itself is not cleared";

  // The caller gets the session, and so does the console: a dump shows it.
  WriteText("hidden", {.row = 6, .col = 1, .newline = true});
  ClearToEndOfLine(7, 1, 0);
  EXPECT_TRUE(Contains(world.line.sent, "hidden"));
  EXPECT_EQ(fake::ScreenRow(6).substr(0, 6), "hidden");
  EXPECT_NE(platform::ConsoleText(console).find("hidden"), std::string::npos);
  EXPECT_TRUE(console.Blanked());

  SysopKey(Code(scan::kF9));
  EXPECT_TRUE(door.local_display);
  EXPECT_FALSE(console.Blanked());
  EXPECT_EQ(fake::ScreenRow(6).substr(0, 6), "hidden") << "F9 on shows the screen as the caller has it";
  EXPECT_EQ(fake::ScreenRow(1).substr(0, 8), "Top line");
  EXPECT_TRUE(Contains(fake::ScreenRow(25), "HOME=Help"));
  EXPECT_EQ(platform::CellAttr(console.Cell(25, 80)), 0x70);
  EXPECT_EQ(console.WindowTop(), 1);
  EXPECT_EQ(console.WindowBottom(), 23);
  EXPECT_TRUE(console.CursorVisible());
  WriteText("shown", {.row = 7, .col = 1});
  EXPECT_EQ(fake::ScreenRow(7).substr(0, 5), "shown");
}

// --- the repaint ----------------------------------------------------------

TEST_F(SysopKeys, TheRepaintSendsRowsOneToTwentyThreeInTheirColoursAndNotTheStatusRows) {
  PaintSomething();
  const platform::ScreenImage image = platform::console().Cells();
  // With the console reset, the text rows found on it below can come only from the image handed to
  // RepaintScreen.
  platform::console().Reset();

  RepaintScreen(image);
  EXPECT_FALSE(Contains(world.line.sent, "STATUSLINE"));
  // What a caller's ANSI terminal makes of it (one without a scrolling
  // window, so that a full row 23 does not scroll it).
  platform::Console caller;
  caller.SetWindow(1, 25);
  caller.Write(world.line.sent);
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(caller.Cell(row, col), platform::console().Cell(row, col)) << row << "," << col;
    }
  }
  EXPECT_TRUE(SameTextRows(platform::console().Cells(), image));
  // Cell 2 * 80 + 29 is row 3, column 30: blink 0x80 plus colour 12 on black gives 0x8C.
  EXPECT_EQ(platform::CellAttr(image[2 * 80 + 29]), 0x8C);  // the blinking run is there to be checked
  EXPECT_TRUE(Contains(fake::ScreenRow(25), "HOME=Help"));  // the clear drew the status lines afresh
}

TEST_F(SysopKeys, TheRepaintSendsControlGlyphsAsBlanks) {
  platform::ScreenImage image = platform::console().Cells();
  // Sent as they are, 27 would open an escape sequence and 13 would move the caller's cursor to
  // column 1, and later cells would land wrong. Cell 80, at row 2 column 1, shows that what
  // follows still lines up.
  image[0] = platform::MakeCell(27, 0x07);
  image[1] = platform::MakeCell(13, 0x07);
  image[2] = platform::MakeCell(3, 0x07);  // a heart: shown as it is
  image[80] = platform::MakeCell('x', 0x07);
  RepaintScreen(image);
  platform::Console caller;
  caller.SetWindow(1, 25);
  caller.Write(world.line.sent);
  EXPECT_EQ(caller.Cell(1, 1), platform::MakeCell(' ', 0x07));
  EXPECT_EQ(caller.Cell(1, 2), platform::MakeCell(' ', 0x07));
  EXPECT_EQ(caller.Cell(1, 3), image[2]);
  EXPECT_EQ(caller.Cell(2, 1), image[80]);
  EXPECT_EQ(platform::console().Cell(1, 1), image[0]);  // the sysop keeps the glyph
}

// --- the shell ------------------------------------------------------------

TEST_F(SysopKeys, TheShellHandsOverTheTerminalAndGivesTheScreenBack) {
  PaintSomething();
  const platform::ScreenImage before = platform::console().Cells();
  CallerTypes(0, "ab");
  Press(500, Key(scan::kF5));
  bool current_during_shell = false;
  // The fake process calls this while the shell runs, so the screen and the bytes sent are looked
  // at in the middle of it and not after the repaint.
  world.process.during_shell = [&] {
    // The shell has the terminal; the console keeps the caller's screen.
    current_during_shell = fake::ScreenRow(1).substr(0, 8) == "Top line" &&
                           Contains(platform::ConsoleText(platform::console()), "Sysop has exited to DOS ...");
    EXPECT_TRUE(Contains(world.line.sent, "Sysop has exited to DOS ..."));
    // Ten minutes in the shell; the caller types meanwhile, Enter first.
    world.clock.Advance(600'000);
    world.line.CallerSends(world.Now(), "\rcd\r");
  };
  Input();
  EXPECT_EQ(world.process.shells, 1);
  EXPECT_TRUE(current_during_shell);
  EXPECT_TRUE(Contains(world.line.sent, "I'm back. Thanks for waiting!"));
  EXPECT_TRUE(Contains(world.line.sent, "Press "));
  // The Enter sent during the shell ended the pause; the rest went on the
  // input line the shell interrupted.
  EXPECT_EQ(door.last_input, "abcd");
  EXPECT_EQ(door.minutes_adjust, 0);  // the shell's time is not given back

  platform::ScreenImage expected = before;
  expected[4 * 80 + 0] = platform::MakeCell('a', 0x0F);
  expected[4 * 80 + 1] = platform::MakeCell('b', 0x0F);
  expected[4 * 80 + 2] = platform::MakeCell('c', 0x0F);
  expected[4 * 80 + 3] = platform::MakeCell('d', 0x0F);
  EXPECT_TRUE(SameTextRows(platform::console().Cells(), expected));
  // The final Enter took the cursor from row 5, where the line was typed, to the row below.
  EXPECT_EQ(door.cursor_row, 6);
}

// The wait for the shell comes back early for what ends a session; the
// session ends there, written back, and the caller is not told "I'm back".
TEST_F(SysopKeys, ASigtermOrAHangUpDuringTheShellEndsTheSessionThere) {
  struct Case {
    const char* what;
    std::function<void(fake::World&)> end;
    const char* shown;  // on the console at the end
  };
  const Case cases[] = {
      {"SIGTERM", [](fake::World&) { platform::SimulateTerminate(); }, nullptr},
      {"SIGHUP", [](fake::World&) { platform::SimulateHangup(); }, "Carrier lost ..."},
      {"the caller hangs up", [](fake::World& w) { w.line.HangUpAt(w.Now()); }, "Carrier lost ..."},
  };
  fake::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a session that has not ended: the end state and signal flags of the case
    // before are cleared, the line is opened again and its hang-up taken back.
    ResetSessionEnd();
    platform::ResetSignalFlags();
    world.line.Open({});
    world.line.HangUpAt(-1);
    world.line.sent.clear();
    door.drop_file_path = dir.Write("DOOR.SYS", fixtures::DoorSys({}));
    ReadDoorSys();
    // ReadDoorSys has taken the lines in by now. With the file emptied, the COM1: found at the end
    // can come only from the write-back.
    dir.Write("DOOR.SYS", "");
    Press(500, Key(scan::kF5));
    world.process.during_shell = [&] { c.end(world); };
    // Stays -1 if Input returns instead of throwing ProgramEnd, and the check for 0 then fails.
    int status = -1;
    try {
      Input();
    } catch (const platform::ProgramEnd& end) {
      status = end.exit_code;
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Contains(world.line.sent, "Sysop has exited to DOS ..."));
    EXPECT_FALSE(Contains(world.line.sent, "I'm back"));
    EXPECT_EQ(dir.Read("DOOR.SYS").substr(0, 7), "COM1:\r\n") << "written back";
    if (c.shown != nullptr) {
      EXPECT_TRUE(Contains(platform::ConsoleText(platform::console()), c.shown));
    }
  }
}

TEST_F(SysopKeys, AShellWithTheDisplayOffGivesTheCallerTheirScreenBack) {
  PaintSomething();
  SysopKey(Code(scan::kF9));
  WriteText("typed while blank", {.row = 10, .col = 1});
  door.cursor_row = 5;
  door.cursor_col = 1;
  const platform::ScreenImage before = platform::console().Cells();
  Press(500, Key(scan::kF5));
  // The first Enter ends the pause and the second ends an empty input line, so row 5 stays as it
  // was.
  world.process.during_shell = [&] { world.line.CallerSends(world.Now(), "\r\r"); };
  Input();
  EXPECT_EQ(world.process.shells, 1);
  // What the caller's terminal makes of the repaint.
  platform::Console caller;
  caller.SetWindow(1, 25);
  const std::string& sent = world.line.sent;
  caller.Write(sent.substr(sent.rfind("I'm back")));
  EXPECT_NE(platform::ConsoleText(caller).find("typed while blank"), std::string::npos);
  EXPECT_TRUE(SameTextRows(platform::console().Cells(), before));
  EXPECT_TRUE(platform::console().Blanked()) << "the display stays off";
}

TEST_F(SysopKeys, WithoutASysopTerminalF5LeavesTheSessionAsItWas) {
  WithTerminal(false);
  PaintSomething();
  // The painting itself went to the caller; with it cleared, any byte found later comes from the
  // F5 key.
  world.line.sent.clear();
  const platform::ScreenImage before = platform::console().Cells();
  // Sets up a line half typed, with the cursor in the column after its two letters; a refused
  // shell must leave both alone.
  door.last_input = "ab";
  door.cursor_col = 3;
  SysopKey(Code(scan::kF5));
  EXPECT_EQ(world.process.shells, 0);
  EXPECT_EQ(world.line.sent, "");
  EXPECT_EQ(platform::console().Cells(), before);
  EXPECT_EQ(door.last_input, "ab");
  EXPECT_EQ(door.cursor_row, 5);
  EXPECT_EQ(door.cursor_col, 3);
}

// --- the chat -------------------------------------------------------------

TEST_F(SysopKeys, ChatBothSidesTypeOnlyTheSysopsEscEndsItAndTheScreenComesBack) {
  PaintSomething();
  const platform::ScreenImage before = platform::console().Cells();
  CallerTypes(0, "ab");
  Press(500, Key(scan::kF10));
  // The caller's Esc comes between two lines and must not end the chat, so "still on" has to
  // appear after it. These 22 bytes are in by 2100 ms, before the sysop types at 3000.
  CallerTypes(1000, "hello there\r" + kEsc + "still on\r");
  Press(3000, "h");
  Press(3100, "i");
  Press(3200, Key(scan::kF10));  // no chat inside the chat
  Press(3300, "\r");
  Press(4000, kEsc);
  CallerTypes(5000, "\rc\r");  // the pause, then the menu line goes on
  std::vector<std::string> chat_rows;
  // The repaint replaces the chat screen once the chat is over, so the rows are copied as the
  // closing line goes out.
  world.line.on_send = [&](std::string_view bytes) {
    if (!Contains(std::string(bytes), "Sysop CHAT ended")) return;
    for (int row = 1; row <= 8; ++row) chat_rows.push_back(fake::ScreenRow(row).substr(0, 26));
  };
  Input();

  const std::string& sent = world.line.sent;
  const size_t active = sent.find("Sysop CHAT active at 10:00");
  ASSERT_NE(active, std::string::npos);
  // A second opening line would mean that the F10 at 3200 ms had started a chat within the chat.
  EXPECT_EQ(sent.find("Sysop CHAT active", active + 1), std::string::npos);
  // Each row is cut to 26 columns, the length of the opening line. Chat text starts in row 3, and
  // the lines of caller and sysop follow one another in the order typed.
  const std::vector<std::string> want = {
      "Sysop CHAT active at 10:00",
      std::string(26, ' '),
      "hello there" + std::string(15, ' '),
      "still on" + std::string(18, ' '),
      "hi" + std::string(24, ' '),
      std::string(26, ' '),
      std::string(26, ' '),
      "Sysop CHAT ended at 10:00 ",
  };
  EXPECT_EQ(chat_rows, want);
  EXPECT_EQ(door.chat_active, 0);
  // The ab typed before F10 outlasts the chat, and the c typed after the pause joins it.
  EXPECT_EQ(door.last_input, "abc");
  EXPECT_EQ(door.minutes_adjust, 0);  // the same minute

  platform::ScreenImage expected = before;
  expected[4 * 80 + 0] = platform::MakeCell('a', 0x0F);
  expected[4 * 80 + 1] = platform::MakeCell('b', 0x0F);
  expected[4 * 80 + 2] = platform::MakeCell('c', 0x0F);
  EXPECT_TRUE(SameTextRows(platform::console().Cells(), expected));
}

TEST_F(SysopKeys, ChatLinesShowOnTheLocalScreenAndWrapAtColumnEighty) {
  // Eighteen words of five characters make 90, ten more than a row holds, so the chat line has to
  // go on in row 4, and it does so with a whole word.
  std::string words;
  while (words.size() < 90) words += "word ";
  Press(100, Key(scan::kF10));
  std::vector<std::string> rows;
  world.line.on_send = [&](std::string_view bytes) {
    if (Contains(std::string(bytes), "Sysop CHAT ended")) {
      rows = {fake::ScreenRow(1), fake::ScreenRow(3), fake::ScreenRow(4)};
    }
  };
  CallerTypes(500, words + "\r");
  Press(10'000, kEsc);
  CallerTypes(11'000, "\r\r");
  Input();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 26), "Sysop CHAT active at 10:00");
  EXPECT_EQ(rows[1].substr(0, 15), "word word word ");
  EXPECT_EQ(rows[1][79], ' ');
  EXPECT_EQ(rows[2].substr(0, 5), "word ");
}

TEST_F(SysopKeys, ChatMinutesAreGivenBackSecondsNotCounted) {
  struct Case {
    int hour, minute, second;
    int64_t chat_ms;
    int given;
  };
  // The minutes come from the clock's hours and minutes, so one second across 11:00 counts as 1
  // and 59 seconds within 10:30 count as 0. From 23:58 to 00:03 the difference is 3 - 1438 =
  // -1435, and 1440 added gives 5.
  const Case cases[] = {
      {10, 59, 10, 180'000, 3},  // 10:59:10 to 11:02:10
      {10, 59, 59, 1'000, 1},    // 10:59:59 to 11:00:00
      {10, 30, 0, 59'000, 0},
      {23, 58, 30, 300'000, 5},  // past midnight: the real minutes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
    // A chat's minutes go on top of the adjustment already there, so each case starts from 0.
    door.minutes_adjust = 0;
    world.clock.SetTime(c.hour, c.minute, c.second);
    Press(0, Key(scan::kF10));
    Press(c.chat_ms, kEsc);
    CallerTypes(c.chat_ms + 100, "\r\r");
    Input();
    EXPECT_EQ(door.minutes_adjust, -c.given);
  }
}

// Each way of ending gets a world of its own, so this does not use the fixture. Both runs have the
// same keys and times apart from the ending key, and the bytes sent must then be equal. F10 at
// 10:00 and the end at 10:02 give back 2 minutes.
TEST(SysopChatEnd, TheAttachedTerminalLettingGoEndsTheChatAsEscDoes) {
  std::vector<std::string> sent;
  for (const std::string& end : {kEsc, Key(scan::kLetGo)}) {
    fake::World world;
    world.StartRemoteSession(10, 0, 1);
    door.door_name = "ZENTHARO";
    world.process.has_terminal = true;
    world.keyboard.Press(world.In(500), Key(scan::kF10));
    world.keyboard.Press(world.In(120'000), end);
    int64_t at = world.In(121'000);
    for (char c : "\rc\r"s) world.line.CallerSends(at += 50, std::string(1, c));
    LineInput({.prompt_fg = 11});
    EXPECT_EQ(door.chat_active, 0);
    EXPECT_EQ(door.last_input, "c") << "the caller's line goes on after the pause";
    EXPECT_EQ(door.minutes_adjust, -2) << "the chat's minutes are given back";
    sent.push_back(world.line.sent);
  }
  EXPECT_NE(sent[0].find("Sysop CHAT ended at 10:02"), std::string::npos) << sent[0];
  EXPECT_EQ(sent[1], sent[0]);
}

// The fields are hour, minute and second, and the seconds are dropped: 10:59:59 to 11:02:00 is 662
// - 659 = 3. A negative difference gets a day added: 1 - 1439 is -1438, plus 1440 is 2, while 1439
// stays as it is.
TEST(ChatMinutesTest, CountsMinutesOfTheDayAndAddsADayWhenNegative) {
  EXPECT_EQ(ChatMinutes({10, 59, 0}, {11, 2, 0}), 3);
  EXPECT_EQ(ChatMinutes({10, 59, 59}, {11, 2, 0}), 3);
  EXPECT_EQ(ChatMinutes({12, 0, 0}, {12, 0, 59}), 0);
  EXPECT_EQ(ChatMinutes({23, 59, 0}, {0, 1, 0}), 2);
  EXPECT_EQ(ChatMinutes({0, 0, 0}, {23, 59, 0}), 1439);
}

TEST_F(SysopKeys, ChatWithTheLocalDisplayOffShowsItAndBlanksItAgain) {
  SysopKey(Code(scan::kF9));
  int rows_shown = 0;
  Press(100, Key(scan::kF10));
  CallerTypes(500, "hello\r");
  Press(2000, kEsc);
  CallerTypes(3000, "\r\r");
  bool blanked_at_the_pause = false;
  // The state is sampled at two sends: at the closing line the chat must still be visible to the
  // sysop, and at the pause's ENTER prompt the console must be blanked again.
  world.line.on_send = [&](std::string_view bytes) {
    if (Contains(std::string(bytes), "Sysop CHAT ended")) {
      rows_shown = fake::ScreenRow(1).substr(0, 10) == "Sysop CHAT" && !platform::console().Blanked();
    }
    if (Contains(std::string(bytes), "ENTER")) blanked_at_the_pause = platform::console().Blanked();
  };
  Input();
  EXPECT_EQ(rows_shown, 1);  // on for the chat
  EXPECT_FALSE(door.local_display);
  EXPECT_TRUE(blanked_at_the_pause) << "blank again once the chat has ended";
  EXPECT_TRUE(platform::console().Blanked());
}

TEST_F(SysopKeys, TheOtherKeysWorkInsideTheChat) {
  Press(100, Key(scan::kF10));
  Press(200, Key(scan::kUp));
  Press(300, Key(scan::kRight));
  Press(400, kEsc);
  CallerTypes(1000, "\r\r");
  Input();
  // The chat starts and ends within the same minute and gives nothing back, so the -5 is the Up
  // key's alone.
  EXPECT_EQ(door.minutes_adjust, -5);
  EXPECT_EQ(door.security_level, 1);
}

TEST_F(SysopKeys, AShellFromInsideTheChatGivesTheChatScreenBack) {
  Press(100, Key(scan::kF10));
  // The shell interrupts the caller's line after "hey", and "you" follows once the chat screen has
  // been put back. Both halves have to meet on row 3, the first row of chat text.
  CallerTypes(200, "hey");
  Press(1000, Key(scan::kF5));
  std::string row3_after_shell;
  world.process.during_shell = [&] { world.line.CallerSends(world.Now(), "\r"); };
  world.line.on_send = [&](std::string_view bytes) {
    if (Contains(std::string(bytes), "Sysop CHAT ended")) row3_after_shell = fake::ScreenRow(3);
  };
  CallerTypes(2000, "you\r");
  Press(3000, kEsc);
  CallerTypes(4000, "\r\r");
  Input();
  EXPECT_EQ(world.process.shells, 1);
  EXPECT_EQ(row3_after_shell.substr(0, 6), "heyyou");
}

}  // namespace

namespace {

TEST_F(SysopKeys, OnlyTheSysopIsToldHowChatAndTheShellEnd) {
  std::string row24_in_chat;
  world.line.on_send = [&](std::string_view bytes) {
    // An h with the colour reset behind it is the first letter of "hello" going out, so row 24 is
    // read while the chat is open. The empty check keeps that first reading.
    if (row24_in_chat.empty() && Contains(std::string(bytes), "h\x1b[0m")) row24_in_chat = fake::ScreenRow(24);
  };
  Press(100, Key(scan::kF10));
  CallerTypes(500, "hello\r");
  Press(1000, Key(scan::kF5));
  Press(2000, kEsc);
  world.process.during_shell = [&] { world.line.CallerSends(world.Now(), "\r"); };
  CallerTypes(3000, "\r\r");
  Input();
  EXPECT_TRUE(Contains(row24_in_chat, "Esc ends the chat")) << row24_in_chat;
  // The hint for leaving the shell goes out as the shell's notice and the chat hint stands on row
  // 24; neither may be among the bytes sent to the caller.
  EXPECT_TRUE(Contains(world.process.shell_notice, "type exit"));
  EXPECT_FALSE(Contains(world.line.sent, "Esc ends"));
  EXPECT_FALSE(Contains(world.line.sent, "type exit"));
}

}  // namespace
