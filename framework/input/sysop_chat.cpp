// SysopChat. Both sides type into the same line of an ordinary line editor
// call, so the time watch, the carrier watch and the other sysop keys keep
// working; only the sysop's Esc, or the attached terminal letting go (the
// keyboard's kLetGo), through SysopKey, ends the chat.
#include "framework/input/sysop_chat.h"

#include <string>

#include "framework/input/line_input.h"
#include "framework/input/pause.h"
#include "framework/input/sysop_keys.h"
#include "framework/output/repaint.h"
#include "framework/output/screen_control.h"
#include "framework/output/status_line.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_state.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int kMinutesPerDay = 1440;
const std::string kEscape = "\x1b";
// For the sysop's terminal only: the help bar's fixed texts leave no room.
const std::string kChatHint = "Chat: type to the caller; Esc ends the chat.";

int MinuteOfDay(const platform::TimeOfDay& t) { return t.hour * 60 + t.minute; }

// "hh:mm" of the reading, for the chat's first and last lines.
void ChatNotice(const std::string& text, const platform::TimeOfDay& t) {
  WriteText(text + platform::TimeText(t).substr(0, 5), {.newline = true});
}

}  // namespace

int ChatMinutes(const platform::TimeOfDay& start, const platform::TimeOfDay& end) {
  const int minutes = MinuteOfDay(end) - MinuteOfDay(start);
  return minutes < 0 ? minutes + kMinutesPerDay : minutes;
}

void SysopChat() {
  const bool local_display = door.local_display;
  door.local_display = true;
  ApplyLocalDisplay();
  const TakenScreen taken = TakeScreen();

  ClearScreen(0);
  const platform::TimeOfDay start = platform::clock().Now();
  ChatNotice("Sysop CHAT active at ", start);
  ShowStatusHint(kChatHint);
  door.chat_active = true;
  door.cursor_row = 3;
  door.cursor_col = 1;
  platform::console().PutCursor(3, 1);

  for (;;) {
    const Answer line = LineInput({.echo_fg = 10, .prompt_fg = 11});
    platform::console().PutCursor(door.cursor_row, door.cursor_col);
    if (line.text == kEscape) break;
  }

  door.last_input.clear();
  NewLines(2);
  const platform::TimeOfDay end = platform::clock().Now();
  ChatNotice("Sysop CHAT ended at ", end);
  door.minutes_adjust = static_cast<int16_t>(door.minutes_adjust - ChatMinutes(start, end));
  ShowStatusLine();

  door.chat_active = false;
  door.local_display = local_display;
  ApplyLocalDisplay();
  PauseForEnter();
  GiveScreenBack(taken);
}

}  // namespace hingework
