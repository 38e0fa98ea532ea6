// Hingework for door authors: what the caller (or the sysop) types. Asking is
// the only way a door waits: while it does, the framework keeps the status
// lines, the inactivity and time limits, the carrier and the sysop's keys
// (chat, shell, time) going. A session that ends meanwhile never returns here.
//
//   std::string choice = hingework::Ask({.max_length = 1, .auto_enter = true, .prompt = "Your choice: "});
#pragma once

#include <string>
#include <string_view>

namespace hingework {

// Name the fields in this order (designated initialisers follow it).
struct AskOptions {
  int max_length = 0;  // 0: no limit
  // At max_length the answer ends by itself; when false, further keys only
  // ring the caller's bell until Enter.
  bool auto_enter = true;
  std::string prompt;  // written first; colour-code markup in it is expanded
  int time_limit = 0;  // seconds; 0: none. Past it the answer has timed out.
  bool echo = true;    // false: nothing typed is shown
  int echo_fg = 15;
  int echo_bg = 0;
  int prompt_fg = 15;
  int prompt_bg = 0;
  int prompt_row = 0;  // 0: the current row
  int prompt_col = 0;  // 0: the current column
};

// An answer, and whether the time limit ran out before it came (the text is
// then empty): a caller who types -1 has answered "-1".
struct Answer {
  std::string text;  // as typed: printable ASCII; a line longer than the screen wraps at a blank
  bool timed_out = false;
};

//   const hingework::Answer answer = hingework::AskTimed({.prompt = "Your move: ", .time_limit = 60});
//   if (answer.timed_out) ...
Answer AskTimed(const AskOptions& options = {});

// The answer's text, or "-1" when the time limit ran out (kit 1.0's form:
// AskTimed tells a time-out from a caller who typed -1).
std::string Ask(const AskOptions& options = {});

// The text with a to z in capitals and every other byte as it is (CP437's
// letters too), whatever the locale: for comparing what a caller typed.
//
//   if (hingework::Upper(hingework::Ask({.max_length = 1})) == "Y") ...
std::string Upper(std::string_view text);

// " Press (ENTER) to Continue " on row 23 (or the next line for a caller
// without ANSI), wiped again once the caller pressed Enter.
void Pause();

}  // namespace hingework
