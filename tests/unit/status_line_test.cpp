// The status lines and the help bar: what rows 24 and 25 show, and the time
// figures every call recomputes.
#include <gtest/gtest.h>

#include "framework/output/status_line.h"
#include "framework/state/door_clock.h"
#include "framework/state/door_state.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

// Draws on the fake console from door fields set by hand, so the expected columns and figures
// follow from SetUp and from what a test changes before it calls ShowStatusLine or ToggleHelpBar.
class StatusLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is set before MarkDoorStart, so the door starts at 10:30. With the logon at 10:00
    // (minute 600) and 60 minutes at the start, 30 minutes are used, 0 spent in the door and 60
    // left.
    world.clock.SetTime(10, 30, 0);
    MarkDoorStart();
    door.local_display = true;
    door.local_mode = 0;
    door.ansi_mode = true;
    door.door_name = "ZENTHARO";
    door.door_version = " 1.7";
    door.node_number = 7;
    door.baud_rate = "2400";
    door.user_name = "JOHN DOE";
    door.logon_time = "10:00";
    door.logon_minute = 600;
    door.last_call_date = "01-15-94";
    door.security_level = 10;
    door.times_on = 5;
    door.uploads = 3;
    door.downloads = 4;
    door.minutes_left_at_start = 60;
    door.cursor_row = 4;
    door.cursor_col = 6;
  }
  std::string Row(int row) { return fake::ScreenRow(row); }
  // Rows and columns count from 1 here, while the strings from Row count from 0: column 74 is
  // index 73.
  uint8_t Attr(int row, int col) { return platform::CellAttr(platform::console().Cell(row, col)); }
  fake::World world;
};

TEST_F(StatusLine, InformationLines) {
  ShowStatusLine();
  std::string row24 = Row(24);
  EXPECT_EQ(row24.substr(0, 18), "7 (2400) JOHN DOE ");
  EXPECT_EQ(row24.substr(32, 12), "ZENTHARO 1.7");  // column (79 - 12) / 2 = 33
  EXPECT_EQ(row24.substr(70, 3), " 30");
  EXPECT_EQ(row24.substr(74, 5), "10:00");
  EXPECT_EQ(Attr(24, 1), 0x4E);
  EXPECT_EQ(Attr(24, 2), 0x4E);
  EXPECT_EQ(Attr(24, 3), 0x70);

  std::string row25 = Row(25);
  EXPECT_EQ(row25.substr(0, 1), "G");
  EXPECT_EQ(row25.substr(2, 12), "(01-15-94)  ");
  EXPECT_EQ(row25.substr(14, 10), "Sec(0)=10 ");
  EXPECT_EQ(row25.substr(26, 22), "Times On= 5   Up:Dn=3:");
  EXPECT_EQ(row25.substr(59, 9), "HOME=Help");
  EXPECT_EQ(row25.substr(70, 3), " 60");
  EXPECT_EQ(row25.substr(74, 5), "10:30");
  EXPECT_EQ(Attr(25, 80), 0x70);
}

// The cursor has to end where door.cursor_row and door.cursor_col say, and the window at rows 1 to
// 23; otherwise the session's next text would land in the wrong place or run into the status rows.
TEST_F(StatusLine, DrawingLeavesTheConsoleAsItWas) {
  ShowStatusLine();
  platform::Console& console = platform::console();
  EXPECT_EQ(console.WindowTop(), 1);
  EXPECT_EQ(console.WindowBottom(), 23);
  EXPECT_EQ(console.Attribute(), 0x0F);
  EXPECT_EQ(console.CursorRow(), 4);
  EXPECT_EQ(console.CursorCol(), 6);
  EXPECT_TRUE(console.CursorVisible());
}

TEST_F(StatusLine, NodeField) {
  // A two-digit node uses the column that stays blank after a single digit, so the bracket does
  // not move.
  door.node_number = 12;
  ShowStatusLine();
  EXPECT_EQ(Row(24).substr(0, 3), "12(");
}

TEST_F(StatusLine, MinutesUsedTakeFourColumnsPast999) {
  // The logon minute is -369, and 630 - (-369) gives 999, which leaves column 70 blank.
  door.logon_minute = 630 - 999;
  ShowStatusLine();
  EXPECT_EQ(Row(24).substr(69, 4), " 999");
  // 630 - 1070 is -440, and a day of 1440 minutes added gives 1000.
  door.logon_minute = 630 - 1000 + 1440;  // a logon the day before
  ShowStatusLine();
  EXPECT_EQ(door.minutes_used, 1000);
  EXPECT_EQ(Row(24).substr(69, 4), "1000");
}

// A single digit has a blank where -3 has its minus, and three blanks follow it. From two digits
// on, the number starts right after the equals sign with two blanks behind it, and thousands take
// a comma.
TEST_F(StatusLine, TimesOn) {
  struct Case {
    int times_on;
    std::string shown;
  } cases[] = {
      {5, "Times On= 5   Up:Dn="},      {42, "Times On=42  Up:Dn="},        {123, "Times On=123  Up:Dn="},
      {1234, "Times On=1,234  Up:Dn="}, {12345, "Times On=12,345  Up:Dn="}, {-3, "Times On=-3   Up:Dn="},
  };
  for (const Case& c : cases) {
    door.times_on = static_cast<int16_t>(c.times_on);
    ShowStatusLine();
    EXPECT_EQ(Row(25).substr(26, c.shown.size()), c.shown) << c.times_on;
  }
}

TEST_F(StatusLine, ALongNamePushesTheTitle) {
  // The name fills columns 10 to 43. Centred, the title would start in column 33, inside the name,
  // so it moves to two blanks after it.
  door.user_name = "A VERY LONG NAME FOR A CALLER HERE";  // the next column is 44
  ShowStatusLine();
  EXPECT_EQ(Row(24).substr(43, 14), "  ZENTHARO 1.7");  // from column 46
}

TEST_F(StatusLine, ErrorCorrectionOnlyForARemoteLine) {
  door.error_correcting = true;
  ShowStatusLine();
  EXPECT_EQ(Row(24).substr(2, 7), "(2400E)");
  // The error correction flag stays set; local mode alone takes the E away.
  door.local_mode = 1;
  ShowStatusLine();
  EXPECT_EQ(Row(24).substr(2, 7), "(2400) ");
}

TEST_F(StatusLine, SysopFlagOnlyForPcboardKinds) {
  door.sysop_flag = "X";
  door.drop_file_kind = 3;
  ShowStatusLine();
  EXPECT_EQ(Row(24)[73], ' ');
  door.drop_file_kind = 1;
  ShowStatusLine();
  EXPECT_EQ(Row(24)[73], 'X');
  EXPECT_EQ(Attr(24, 74), 0xF0);  // blinking black on grey
}

TEST_F(StatusLine, TimeFiguresAcrossMidnight) {
  world.clock.SetTime(23, 50, 0);
  MarkDoorStart();
  // The logon is at minute 1420. Twenty minutes after 23:50 it is 00:10, counted as 1450 and not
  // as 10, so 1450 - 1420 gives 30 used and 60 - 20 leaves 40.
  door.logon_minute = 23 * 60 + 40;
  world.clock.Advance(20 * 60 * 1000);
  ShowStatusLine();
  EXPECT_EQ(door.now_minute, 1440 + 10);
  EXPECT_EQ(door.minutes_in_door, 20);
  EXPECT_EQ(door.minutes_used, 30);
  EXPECT_EQ(door.minutes_left, 40);
}

TEST_F(StatusLine, AClockChangeNeitherEndsNorStretchesTheSession) {
  world.clock.Advance(5 * 60 * 1000);
  // By the time of day 65 minutes would have passed and none of the 60 would be left; the 5
  // minutes that really elapsed count instead.
  world.clock.SetTime(11, 35, 0);  // the clock jumps an hour on
  ShowStatusLine();
  EXPECT_EQ(door.minutes_in_door, 5);
  EXPECT_EQ(door.minutes_left, 55);
}

TEST_F(StatusLine, MinutesLeftNeverNegativeAndAlwaysComputed) {
  door.local_display = false;
  // 60 - 0 - 100 is -40, which is held at 0. The figure is worked out although the display is off
  // and row 24 stays blank.
  door.minutes_adjust = 100;
  ShowStatusLine();
  EXPECT_EQ(door.minutes_left, 0);
  EXPECT_EQ(Row(24), std::string(80, ' '));
}

TEST_F(StatusLine, HelpBarVariants) {
  struct Case {
    int kind;
    std::string keys;  // 77 columns from column 3, ending in column 79
  } cases[] = {
      {1, "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-"},
      {2, "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-"},
      {3, " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level "},
  };
  for (const Case& c : cases) {
    door.drop_file_kind = static_cast<int16_t>(c.kind);
    // ToggleHelpBar flips this flag, so without the reset the second kind would switch the bar
    // off.
    door.help_bar_shown = 0;
    ToggleHelpBar();
    EXPECT_EQ(door.help_bar_shown, 1);
    ASSERT_EQ(c.keys.size(), 77u);
    EXPECT_EQ(Row(24), "7 " + c.keys + " ") << c.kind;
    EXPECT_EQ(Attr(24, 1), 0x4E);
    EXPECT_EQ(Attr(24, 40), 0x70);
  }
}

TEST_F(StatusLine, HelpBarFlags) {
  door.printer_on = true;
  door.page_bell = false;
  door.caller_alarm = true;
  ToggleHelpBar();
  EXPECT_EQ(Row(25),
            "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat" + std::string(1, ' '));
  ToggleHelpBar();
  EXPECT_EQ(door.help_bar_shown, 0);
  EXPECT_EQ(Row(24).substr(0, 8), "7 (2400)");
}

TEST_F(StatusLine, HelpBarFlipsEvenWithTheDisplayOff) {
  door.local_display = false;
  ToggleHelpBar();
  EXPECT_EQ(door.help_bar_shown, 1);
  EXPECT_EQ(Row(25), std::string(80, ' '));
}

}  // namespace
