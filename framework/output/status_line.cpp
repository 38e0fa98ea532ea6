// The status lines and the help bar, drawn with placed writes in explicit
// colours (colour numbers written as foreground on background).
#include "framework/output/status_line.h"

#include <cstdio>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/state/door_clock.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int kInfoRow = 24;
constexpr int kKeysRow = 25;
// Black on grey, the colours of both rows; the node in yellow on red.
constexpr int kBarFg = 0, kBarBg = 7;
constexpr int kNodeFg = 14, kNodeBg = 4;

// The PC glyphs of the arrow keys.
const std::string kUpArrow = "\x18", kDownArrow = "\x19", kRightArrow = "\x1a", kLeftArrow = "\x1b";

bool SysopFlagKind() { return KindHasSysopFlag(door.drop_file_kind); }

// Draws on the status rows: window widened, cursor hidden, both rows blank.
// From now on they are the status lines': the caller's output stays above.
void BeginBar() {
  platform::Console& console = platform::console();
  console.KeepStatusRows(true);
  console.SetCursorVisible(false);
  console.SetWindow(1, 25);
  const std::string blanks(80, ' ');
  console.WriteAt(kInfoRow, 1, blanks, kBarFg, kBarBg);
  console.WriteAt(kKeysRow, 1, blanks, kBarFg, kBarBg);
}

void EndBar() {
  platform::Console& console = platform::console();
  console.SetWindow(1, 23);
  console.SetColours(15, 0);
  console.PutCursor(door.cursor_row, door.cursor_col);
  console.SetCursorVisible(true);
}

// The node number, two columns wide for nodes 0 to 99; returns the next column.
int WriteNode() {
  std::string node = std::to_string(door.node_number);
  if (node.size() == 1) node += ' ';
  platform::console().WriteAt(kInfoRow, 1, node, kNodeFg, kNodeBg);
  return 1 + static_cast<int>(node.size());
}

// A figure right-aligned in 3 columns from column 71, or 4 from column 70
// once it needs them.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the row is one of two constants at every call
void WriteMinutes(int row, int minutes) {
  char text[16];
  if (minutes > 999) {
    std::snprintf(text, sizeof text, "%4d", minutes);
    platform::console().WriteAt(row, 70, text, kBarFg, kBarBg);
  } else {
    std::snprintf(text, sizeof text, "%3d", minutes);
    platform::console().WriteAt(row, 71, text, kBarFg, kBarBg);
  }
}

std::string WithThousands(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%d,%03d", n / 1000, n % 1000);
  return text;
}

// Times on: grouped with a comma from 1,000 on; below 10 as a plain number
// with its sign place and a trailing blank.
std::string TimesOnText(int times_on) {
  if (times_on > 999) return WithThousands(times_on);
  if (times_on > 9) return std::to_string(times_on);
  return (times_on < 0 ? "-" : " ") + std::to_string(times_on < 0 ? -times_on : times_on) + " ";
}

void UpdateTimeFigures() {
  const TimeFigures figures = CountTimeFigures();
  door.now_minute = figures.now_minute;
  door.minutes_in_door = figures.minutes_in_door;
  door.minutes_used = figures.minutes_used;
  door.minutes_left = figures.minutes_left;
}

// Row 24: the node, the line's speed, the caller, the door and the times.
void DrawCallerRow() {
  platform::Console& console = platform::console();
  int col = WriteNode();
  std::string who =
      "(" + door.baud_rate + (RemotePresent() && door.error_correcting ? "E" : "") + ") " + door.user_name;
  console.WriteAt(kInfoRow, col, who, kBarFg, kBarBg);
  col += static_cast<int>(who.size());

  std::string title = door.door_name + door.door_version;
  int title_col = (79 - static_cast<int>(title.size())) / 2;
  if (col > title_col) title_col = col + 2;
  console.WriteAt(kInfoRow, title_col, title, kBarFg, kBarBg);

  WriteMinutes(kInfoRow, door.minutes_used);
  if (SysopFlagKind()) console.WriteAt(kInfoRow, 74, door.sysop_flag, 16 + kBarFg, kBarBg);
  console.WriteAt(kInfoRow, 75, door.logon_time, kBarFg, kBarBg);
}

// Row 25: the caller's figures and the time left.
void DrawFiguresRow() {
  platform::Console& console = platform::console();
  console.WriteAt(kKeysRow, 1, AnsiOn() ? "G" : "A", kBarFg, kBarBg);
  console.WriteAt(kKeysRow, 3, "(" + door.last_call_date + ")  ", kBarFg, kBarBg);
  // The figure in "Sec( )" has no source in the drop files; it stays 0.
  console.WriteAt(kKeysRow, 15, "Sec(0)=" + std::to_string(door.security_level), kBarFg, kBarBg);
  console.WriteAt(kKeysRow, 27,
                  "Times On=" + TimesOnText(door.times_on) + "  Up:Dn=" + std::to_string(door.uploads) + ":" +
                      std::to_string(door.downloads),
                  kBarFg, kBarBg);
  console.WriteAt(kKeysRow, 60, "HOME=Help", kBarFg, kBarBg);
  WriteMinutes(kKeysRow, door.minutes_left);
  console.WriteAt(kKeysRow, 75, platform::TimeText(platform::clock().Now()).substr(0, 5), kBarFg, kBarBg);
}

void DrawInformationLines() {
  BeginBar();
  door.help_bar_shown = false;
  DrawCallerRow();
  DrawFiguresRow();
  EndBar();
}

void DrawHelpBar() {
  platform::Console& console = platform::console();
  BeginBar();
  int col = WriteNode();
  std::string keys = SysopFlagKind() ? "ALT-N = NEXT   ALT-X = DOS    " + kUpArrow + " = Time+   " + kDownArrow +
                                           " = Time-   " + kRightArrow + " = Level+   " + kLeftArrow + " = Level-"
                                     : " " + kUpArrow + " = Add Time     " + kDownArrow + " = Subtract Time     " +
                                           kRightArrow + " = Add Level     " + kLeftArrow + " = Subtract Level ";
  console.WriteAt(kInfoRow, col, keys, kBarFg, kBarBg);
  console.WriteAt(kKeysRow, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
                  kBarFg, kBarBg);
  auto yes_no = [](bool flag) { return flag ? "Y" : "N"; };
  console.WriteAt(kKeysRow, 12, yes_no(door.printer_on), kBarFg, kBarBg);
  console.WriteAt(kKeysRow, 24, yes_no(door.page_bell), kBarFg, kBarBg);
  console.WriteAt(kKeysRow, 47, yes_no(door.caller_alarm), kBarFg, kBarBg);
  EndBar();
}

}  // namespace

TimeFigures CountTimeFigures() {
  TimeFigures figures;
  int64_t second_of_day = DoorSecondOfDay();
  int now_minute = static_cast<int>(second_of_day / 60);
  if (now_minute < door.start_minute) now_minute += 1440;
  figures.now_minute = static_cast<int16_t>(now_minute);
  figures.minutes_in_door = static_cast<int16_t>(figures.now_minute - door.start_minute);
  int used = figures.now_minute - door.logon_minute;
  if (used < 0) used += 1440;
  figures.minutes_used = static_cast<int16_t>(used);
  int left = door.minutes_left_at_start - door.minutes_adjust - figures.minutes_in_door;
  figures.minutes_left = static_cast<int16_t>(left < 1 ? 0 : left);
  return figures;
}

void ShowStatusHint(const std::string& hint) {
  if (!LocalDisplayOn()) return;
  BeginBar();
  door.help_bar_shown = false;
  const int col = WriteNode();
  platform::console().WriteAt(kInfoRow, col, " " + hint, kBarFg, kBarBg);
  DrawFiguresRow();
  EndBar();
}

void ApplyLocalDisplay() { platform::console().SetBlanked(!LocalDisplayOn()); }

void ShowStatusLine() {
  platform::ErrorSite site(site::kShowStatusLine);
  UpdateTimeFigures();
  // The display flag may have come from the drop file since the last call.
  ApplyLocalDisplay();
  if (!LocalDisplayOn()) return;
  DrawInformationLines();
}

void ToggleHelpBar() {
  platform::ErrorSite site(site::kToggleHelpBar);
  if (!door.help_bar_shown) {
    door.help_bar_shown = true;
    if (LocalDisplayOn()) DrawHelpBar();
  } else if (HelpBarShown()) {
    door.help_bar_shown = false;
    if (LocalDisplayOn()) ShowStatusLine();
  }
}

}  // namespace hingework
