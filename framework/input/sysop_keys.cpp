// The key table of the sysop-key dispatcher and the small actions in it;
// the shell and the chat have their own units.
#include "framework/input/sysop_keys.h"

#include <cstdint>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/ending/session_end.h"
#include "framework/input/sysop_chat.h"
#include "framework/input/sysop_shell.h"
#include "framework/output/status_line.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int kEsc = 27;
constexpr int kMinutesPerPress = 5;

constexpr int Extended(unsigned char scan_code) { return scan_code * 256; }

void GiveMinutes(int minutes) {
  door.minutes_adjust = static_cast<int16_t>(door.minutes_adjust - minutes);
  ShowStatusLine();
}

void ChangeLevel(int by) {
  door.security_level += by;
  ShowStatusLine();
}

// -1 becomes 0, anything else -1; the help bar is drawn afresh to show it.
void Toggle(bool& flag) {
  flag = !flag;
  door.help_bar_shown = false;
  ToggleHelpBar();
}

// The flag the BBS reads back: only PCBOARD.SYS and USERS.SYS carry it.
void SysopFlag(const char* letter) {
  if (KindHasSysopFlag(door.drop_file_kind)) {
    door.sysop_flag = door.sysop_flag == letter ? " " : letter;
  }
  if (LocalDisplayOn()) ShowStatusLine();
}

void Chat() {
  if (!ChatActive()) SysopChat();
}

// Esc (or the sysop's terminal letting go) means something only in chat:
// the chat line ends at once.
bool EndChat() { return ChatActive(); }

// An action; true makes the line editor return at once.
using KeyAction = bool (*)();

struct SysopKeyEntry {
  int code;
  KeyAction act;
};

namespace scan = platform::scan;

// Every action but Esc lets the editor go on.
// clang-format off
constexpr SysopKeyEntry kSysopKeys[] = {
    {Extended(scan::kUp), [] { GiveMinutes(kMinutesPerPress); return false; }},
    {Extended(scan::kDown), [] { GiveMinutes(-kMinutesPerPress); return false; }},
    {Extended(scan::kLeft), [] { ChangeLevel(-1); return false; }},
    {Extended(scan::kRight), [] { ChangeLevel(1); return false; }},
    {Extended(scan::kHome), [] { ToggleHelpBar(); return false; }},
    {Extended(scan::kF3), [] { Toggle(door.printer_on); return false; }},
    {Extended(scan::kF4), [] { Toggle(door.page_bell); return false; }},
    {Extended(scan::kF5), [] { SysopShell(); return false; }},
    {Extended(scan::kF7), [] { Toggle(door.caller_alarm); return false; }},
    {Extended(scan::kF8), [] { EndSession("Y"); return false; }},
    {Extended(scan::kF9), [] { ToggleLocalDisplay(); return false; }},
    {Extended(scan::kF10), [] { Chat(); return false; }},
    {Extended(scan::kAltX), [] { SysopFlag("X"); return false; }},
    {Extended(scan::kAltN), [] { SysopFlag("N"); return false; }},
    {kEsc, EndChat},
    {Extended(scan::kLetGo), EndChat},  // the sysop is gone: nobody is left to chat with
};
// clang-format on

}  // namespace

bool SysopKey(int code) {
  for (const SysopKeyEntry& entry : kSysopKeys) {
    if (entry.code == code) return entry.act();
  }
  return false;
}

bool SysopClaims(int code) {
  if (code == kEsc) return ChatActive();
  for (const SysopKeyEntry& entry : kSysopKeys) {
    if (entry.code == code) return true;
  }
  return false;
}

// Blanking touches what the sysop sees, not the console: its cells, cursor,
// window and colours stay the caller's screen, for F9 back on, a console dump
// or a screen save to show as the caller has it.
void ToggleLocalDisplay() {
  if (!door.local_display) {
    door.local_display = true;
    platform::Console& console = platform::console();
    const std::string blanks(platform::kScreenCols, ' ');
    console.WriteAt(24, 1, blanks, 0, 7);
    console.WriteAt(25, 1, blanks, 0, 7);
    ApplyLocalDisplay();
    ShowStatusLine();
  } else {
    door.local_display = false;
    ApplyLocalDisplay();
  }
}

}  // namespace hingework
