// LineInput, its polling pass and its editing, and KeyCode.
#include "framework/input/line_input.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "framework/ending/session_end.h"
#include "framework/ending/time_watch.h"
#include "framework/input/key_wait.h"
#include "framework/input/sysop_keys.h"
#include "framework/output/screen_control.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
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
constexpr const char* kEndOfChat = "\x1b";  // the answer when the sysop's Esc ended a chat

uint64_t blank_search_steps = 0;

// The state of one call.
struct Editor {
  const AskOptions& options;
  int32_t start = 0;  // IntervalSeconds() when the call began
  InputWait wait;
  // The current screen line as typed so far: the editor's own, so that chat
  // inside an answer cannot disturb it.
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
  size_t MaxLength() const { return options.max_length > 0 ? static_cast<size_t>(options.max_length) : 0; }
  int32_t TimeLimit() const { return std::abs(options.time_limit); }
  void FindLastBlank() {
    last_blank = line.rfind(' ');
    blank_search_steps += line.size() - (last_blank == std::string::npos ? 0 : last_blank);
  }
};

bool IsBackspace(unsigned char c) { return c == kBackspace || c == kDelete; }

void Echo(const Editor& e, const std::string& text, bool newline) {
  WriteText(text, {.fg = e.options.echo_fg, .bg = e.options.echo_bg, .newline = newline});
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
    if (RemotePresent()) platform::line().SendAhead("\b \b");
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
    WriteText("", {.row = door.cursor_row, .col = door.cursor_col});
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
  Echo(e, std::string(moved, ' '), true);
  std::string rest = e.line.substr(i);
  Echo(e, rest, false);
  e.line = rest;
  e.last_blank = std::string::npos;  // the blank wrapped at was the last
}

// Accepts a printable character; true when the input is complete.
bool Accept(Editor& e, char c) {
  door.last_activity_seconds = IntervalSeconds();
  if (e.MaxLength() > 0 && !e.options.auto_enter && e.Length() == e.MaxLength()) {
    WriteText("", {.bell = true});
    return false;
  }
  if (e.options.echo) Echo(e, std::string(1, c), false);
  e.line += c;
  if (c == ' ') e.last_blank = e.line.size() - 1;
  Wrap(e);
  return e.MaxLength() > 0 && e.options.auto_enter && e.Length() >= e.MaxLength();
}

Answer Finish(const Editor& e) {
  if (door.suppress_input_newline) {
    door.suppress_input_newline = false;
  } else {
    NewLines(1);
  }
  Answer answer;
  for (const std::string& wrapped : e.wrapped) answer.text += wrapped;
  answer.text += e.line;
  return answer;
}

// One pass of the editor's loop: the watches, then at most one byte from the
// caller and one key from the sysop. Returns the answer once there is one;
// `idle` says that nothing came.
std::optional<Answer> Pass(Editor& e, bool& idle) {
  platform::Line& line = platform::line();
  e.wait.Tend();

  const bool remote = RemotePresent();

  int remote_char = -1;  // -1: nothing from the caller this pass
  if (remote && line.ByteWaiting()) {
    remote_char = line.ReceiveByte();
    if (UsesFossil() && remote_char == '*') remote_char = -1;
  }
  const std::string local_key = platform::keyboard().ReadKey();

  // When both sides typed in the same pass, the caller's byte waits in the
  // line for the next pass instead of being lost.
  if (remote_char >= 0 && !local_key.empty()) {
    line.PushBack(static_cast<uint8_t>(remote_char));
    remote_char = -1;
  }

  const int typed = local_key.empty() ? remote_char : static_cast<unsigned char>(local_key[0]);
  if (typed >= 0) {
    if (IsBackspace(static_cast<unsigned char>(typed))) {
      Backspace(e);
    } else if (typed == kCarriageReturn || (typed >= 32 && typed < 128 && Accept(e, static_cast<char>(typed)))) {
      return Finish(e);
    }
  }

  if (!local_key.empty()) {
    door.last_activity_seconds = IntervalSeconds();
    if (SysopKey(KeyCode(local_key))) return Answer{.text = kEndOfChat};
  }

  if (e.options.time_limit != 0 && IntervalSeconds() - e.start > e.TimeLimit()) return Answer{.timed_out = true};
  idle = typed < 0 && local_key.empty();
  return std::nullopt;
}

// Sleeps until a byte, a key, a signal, what the wait has next to do or
// the time limit.
void Wait(Editor& e) {
  e.wait.Sleep(e.options.time_limit != 0 ? IntervalSecondStartMs(e.start + e.TimeLimit() + 1)
                                         : platform::WakeTime::kNever);
}

}  // namespace

uint64_t BlankSearchSteps() { return blank_search_steps; }

int KeyCode(const std::string& key) {
  platform::ErrorSite site(site::kKeyCode);
  int first = key.size() > 0 ? static_cast<unsigned char>(key[0]) : 0;
  int second = key.size() > 1 ? static_cast<unsigned char>(key[1]) : 0;
  return first + 256 * second;
}

Answer LineInput(const AskOptions& options) {
  platform::ErrorSite site(site::kLineInput);
  platform::console().SetCursorVisible(true);
  door.last_input.clear();
  Editor e{.options = options, .start = IntervalSeconds()};
  door.last_activity_seconds = e.start;
  WriteText(options.prompt, {.fg = options.prompt_fg,
                             .bg = options.prompt_bg,
                             .row = options.prompt_row,
                             .col = options.prompt_col,
                             .markup = true});
  e.start_col = door.cursor_col;
  for (;;) {
    bool idle = false;
    if (std::optional<Answer> answer = Pass(e, idle)) {
      // What NewLines reads: a time-out leaves "-1" there, as it always has.
      door.last_input = answer->timed_out ? "-1" : answer->text;
      return *answer;
    }
    if (idle) Wait(e);
  }
}

}  // namespace hingework
