// LineInput, its polling pass and its editing, and KeyCode.
#include "framework/input/line_input.h"

#include <cstdlib>
#include <vector>

#include "framework/input/key_wait.h"
#include "framework/output/screen_control.h"
#include "framework/output/text_writer.h"
#include "framework/session/door_flags.h"
#include "framework/session/door_state.h"
#include "framework/session/error_sites.h"
#include "framework/session/session_end.h"
#include "framework/session/time_watch.h"
#include "framework/sysop/sysop_keys.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int kRightMargin = 80;
constexpr size_t kMaxWrappedLines = 20;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kDelete = 127;  // what terminals of today send for Backspace
constexpr unsigned char kCarriageReturn = 13;

uint64_t blank_search_steps = 0;

// The state of one call.
struct Editor {
  int max_length;
  int auto_enter;
  int echo_fg;
  int echo_bg;
  int echo;
  // The current screen line as typed so far: the editor's own, so that chat
  // inside an answer cannot disturb it. last_input gets the result only.
  std::string line;
  std::vector<std::string> wrapped;  // completed screen lines, each ending with its space
  size_t wrapped_total = 0;
  int start_col = 1;
  // Where the current line's last blank is, kept as keys come and go, so a
  // key costs the same however long the answer has grown: searching the
  // whole line on every key at the margin made a long answer without blanks
  // cost the square of its length.
  size_t last_blank = std::string::npos;

  size_t Length() const { return line.size() + wrapped_total; }
  void FindLastBlank() {
    last_blank = line.rfind(' ');
    blank_search_steps += line.size() - (last_blank == std::string::npos ? 0 : last_blank);
  }
};

bool IsBackspace(unsigned char c) { return c == kBackspace || c == kDelete; }

void Echo(const Editor& e, const std::string& text, int newline) {
  WriteText(text, e.echo_fg, e.echo_bg, 0, 0, 0, 0, newline, 0, 0, 0);
}

void Backspace(Editor& e) {
  if (!e.line.empty()) {
    if (door.cursor_col > 1) {
      --door.cursor_col;
    } else if (door.cursor_row > 1) {
      --door.cursor_row;
      door.cursor_col = kRightMargin;
    }
    LocalBackspace(door.cursor_row, door.cursor_col);
    if (RemotePresent()) platform::line().Send("\b \b");
    e.line.pop_back();
    // Only taking the blank itself away sends the search back, as far as
    // the blank before it.
    if (e.last_blank == e.line.size()) e.FindLastBlank();
    platform::console().PutCursor(door.cursor_row, door.cursor_col);
    platform::console().SetCursorVisible(true);
  }
  if (e.line.empty() && !e.wrapped.empty()) {
    e.line = e.wrapped.back();
    e.wrapped.pop_back();
    e.FindLastBlank();
    e.wrapped_total = 0;
    for (const std::string& line : e.wrapped) e.wrapped_total += line.size();
    --door.cursor_row;
    const int length = static_cast<int>(e.line.size());
    door.cursor_col = static_cast<int16_t>(e.wrapped.empty() ? e.start_col + length : 1 + length);
    WriteText("", 15, 0, 0, 0, door.cursor_row, door.cursor_col, 0, 0, 0, 0);
  }
}

// Moves the last word to the next line once the echo reaches the margin.
void Wrap(Editor& e) {
  if (door.cursor_col < kRightMargin) return;
  // Past the lines it keeps the editor goes on as on a line without spaces.
  if (e.wrapped.size() >= kMaxWrappedLines) return;
  const size_t space = e.last_blank;
  if (space == std::string::npos) return;
  const size_t i = space + 1;  // 1-based position of the space
  const size_t moved = e.line.size() - i;
  e.wrapped.push_back(e.line.substr(0, i));
  e.wrapped_total += i;
  door.cursor_col = static_cast<int16_t>(door.cursor_col - static_cast<int>(moved));
  Echo(e, std::string(moved, ' '), 1);
  std::string rest = e.line.substr(i);
  Echo(e, rest, 0);
  e.line = rest;
  e.last_blank = std::string::npos;  // the blank wrapped at was the last
}

// Accepts a printable character; true when the input is complete.
bool Accept(Editor& e, char c) {
  door.last_activity_seconds = IntervalSeconds();
  if (e.max_length > 0 && e.auto_enter == 0 && e.Length() == static_cast<size_t>(e.max_length)) {
    WriteText("", 15, 0, 0, 1, 0, 0, 0, 0, 0, 0);
    return false;
  }
  if (e.echo == 1) Echo(e, std::string(1, c), 0);
  e.line += c;
  if (c == ' ') e.last_blank = e.line.size() - 1;
  Wrap(e);
  return e.max_length > 0 && e.auto_enter == 1 && e.Length() >= static_cast<size_t>(e.max_length);
}

void Finish(Editor& e) {
  if (door.suppress_input_newline != 0) {
    door.suppress_input_newline = 0;
  } else {
    NewLines(1);
  }
  std::string whole;
  for (const std::string& wrapped : e.wrapped) whole += wrapped;
  door.last_input = whole + e.line;
}

}  // namespace

uint64_t BlankSearchSteps() { return blank_search_steps; }

int KeyCode(const std::string& key) {
  platform::ErrorSite site(site::kKeyCode);
  int first = key.size() > 0 ? static_cast<unsigned char>(key[0]) : 0;
  int second = key.size() > 1 ? static_cast<unsigned char>(key[1]) : 0;
  return first + 256 * second;
}

void LineInput(int max_length, int32_t time_limit, int echo_fg, int echo_bg, int auto_enter, const std::string& prompt,
               int prompt_fg, int prompt_bg, int prompt_row, int prompt_col, int echo) {
  platform::ErrorSite site(site::kLineInput);
  platform::Line& line = platform::line();
  platform::Keyboard& keyboard = platform::keyboard();

  platform::console().SetCursorVisible(true);
  door.last_input.clear();
  const int32_t start = IntervalSeconds();
  door.last_activity_seconds = start;
  Editor e{max_length, auto_enter, echo_fg, echo_bg, echo};
  WriteText(prompt, prompt_fg, prompt_bg, 0, 0, prompt_row, prompt_col, 0, 0, 0, 1);
  e.start_col = door.cursor_col;
  InputWait wait;

  for (;;) {
    wait.Tend();

    const bool remote = RemotePresent();
    int remote_char = -1;  // -1: nothing from the caller this pass
    if (remote && line.ByteWaiting()) {
      remote_char = line.ReceiveByte();
      if (UsesFossil() && remote_char == '*') remote_char = -1;
    }
    const std::string local_key = keyboard.ReadKey();

    // When both sides typed in the same pass, the caller's byte waits in
    // the line for the next pass instead of being lost.
    if (remote_char >= 0 && !local_key.empty()) {
      line.PushBack(static_cast<uint8_t>(remote_char));
      remote_char = -1;
    }

    int typed = -1;
    if (!local_key.empty()) {
      typed = static_cast<unsigned char>(local_key[0]);
    } else {
      typed = remote_char;
    }
    bool done = false;
    if (typed >= 0) {
      if (IsBackspace(static_cast<unsigned char>(typed))) {
        Backspace(e);
      } else if (typed == kCarriageReturn) {
        done = true;
      } else if (typed >= 32 && typed < 128) {
        done = Accept(e, static_cast<char>(typed));
      }
    }
    if (done) {
      Finish(e);
      return;
    }

    if (!local_key.empty()) {
      door.last_activity_seconds = IntervalSeconds();
      if (SysopKey(KeyCode(local_key))) return;
    }

    if (time_limit != 0 && IntervalSeconds() - start > std::abs(time_limit)) {
      door.last_input = "-1";
      return;
    }

    // Nothing came: sleep until a byte, a key, a signal or what is due next.
    if (typed < 0 && local_key.empty()) {
      wait.Sleep(time_limit != 0 ? IntervalSecondStartMs(start + std::abs(time_limit) + 1)
                                 : platform::WakeTime::kNever);
    }
  }
}

}  // namespace hingework
