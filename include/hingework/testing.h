// Hingework for door authors: the test harness (link Hingework::testing).
// It runs a door's flow in this process as RunDoor would, against a caller
// the test scripts: keys typed, pauses and the sysop's keys, on a virtual
// clock that jumps to the next thing due instead of waiting, so a test of
// five minutes of a session takes no real time. It gives back what the
// caller's screen shows, what was sent, the sysop's status lines and the
// drop file as the door wrote it back.
//
// Under the harness the session's end unwinds to Run (no code of the flow
// runs after it, as when a real door's process ends), and every Run starts
// from a fresh framework, as a new process would. A flow whose catch (...)
// takes the end and goes on gets no kit call back (each throws the end
// again, where the program would have exited): it runs until it returns.
//
//   hingework::testing::Script caller;
//   caller.Type("y").Wait(5).Type("Hello\r");
//   const hingework::testing::Outcome out = hingework::testing::Run(kIdentity, Flow, {}, caller);
//   assert(out.screen.Contains("Hello"));
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hingework/session.h"

namespace hingework::testing {

// What the drop file the BBS wrote says of the caller: the harness writes
// it in the format of SetUp::drop_file_name, unless SetUp::drop_file gives
// the bytes. Name the fields in this order.
struct Figures {
  std::string name = "JOHN DOE";
  std::string alias = "JD";
  std::string location = "SPRINGFIELD";
  int node = 1;
  int minutes_left = 60;
  int32_t security_level = 10;
  int times_on = 5;
  int screen_rows = 24;
  bool ansi = true;  // the caller's terminal answers the ANSI probe
  bool colour = true;
};

// The session a Run sets up. Name the fields in this order.
struct SetUp {
  // A local test session (LOCAL): no drop file; the sysop at the keyboard
  // is the caller, and Script::Type goes to the keyboard a character a key
  // (as in a session the drop file makes local),
  // where the sysop's keys stay the sysop's: a door's arrows are tested in
  // a remote session, where the caller types them.
  bool local = false;
  // DOOR.SYS, DOOR32.SYS, DORINFO1.DEF, CALLINFO.BBS and TRIBBS.SYS are
  // written from `caller`; any other format needs its bytes in `drop_file`.
  std::string drop_file_name = "DOOR.SYS";
  std::string drop_file;  // the bytes as a BBS wrote them; empty: from `caller`
  Figures caller;
  std::string bbs_name = "HARNESS BBS";  // the configuration file's lines 2 to 4
  std::string sysop_first_name = "Sam";
  std::string sysop_last_name = "Sysop";
  // More arguments after the configuration file, as the BBS's command line
  // has them: the door's own options, --door-data DIR, --node N...
  std::vector<std::string> arguments;
  // Where the node's files are (the configuration file, the drop file, the
  // logs): the directory the door runs in. Empty: a new one of its own,
  // removed after the run.
  std::string directory;
  int start_hour = 10;  // the time of day the door starts at
  int start_minute = 0;
};

// The caller's side, step by step. A step waits for the one before it:
// keys are typed once the door has read everything typed before (or the
// sysop's key before was taken), a pause of `seconds` after that.
class Script {
 public:
  // The caller types these bytes: "\r" is Enter; "\x1b[A" the Up arrow as
  // terminals send it. In a local session the sysop types them.
  Script& Type(std::string_view keys);
  // Nothing happens for this long: the caller thinks, or has left the
  // keyboard. Inactivity and the time limit run on meanwhile.
  Script& Wait(double seconds);
  // The sysop presses a key on the console: a character, or one of "Home",
  // "End", "Up", "Down", "Left", "Right", "PgUp", "PgDn", "Ins", "Del",
  // "F1" to "F10".
  Script& SysopPresses(std::string_view key);
  // The caller hangs up.
  Script& HangUp();

  struct Step {
    enum class Kind { kType, kSysopKey, kHangUp } kind;
    std::string bytes;
    int64_t delay_ms;
  };
  const std::vector<Step>& Steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
  int64_t pending_delay_ms_ = 0;
};

// One cell of a screen: a CP437 character, its colours (foreground 0-15,
// background 0-7) and whether it blinks.
struct Cell {
  unsigned char ch = ' ';
  int fg = 7;
  int bg = 0;
  bool blink = false;
};

// An 80 x 25 text screen.
struct Screen {
  std::array<std::array<Cell, 80>, 25> cells{};
  int cursor_row = 1;
  int cursor_col = 1;

  // Row 1-25 as text, trailing blanks removed.
  std::string Row(int row) const;
  // Cell of row 1-25, column 1-80.
  const Cell& At(int row, int col) const;
  // Whether any row holds the text.
  bool Contains(std::string_view text) const;
  // Every row, a line each, trailing blanks and blank rows at the end
  // removed: for a failing test to print.
  std::string Text() const;
};

// What a Run gives back.
struct Outcome {
  int exit_status = 0;  // what main would return
  // What the caller's terminal shows at the end (an 80 x 25 ANSI terminal
  // that was sent every byte); in a local session (or one the drop file
  // made local), the console's rows.
  Screen screen;
  std::string sent;  // every byte sent to the caller
  // The sysop's console at the end, and its rows 24 and 25.
  Screen console;
  std::array<std::string, 2> status_lines;
  // The drop file as the session left it (written back, or as it was for a
  // format that is never written back); empty in a local session.
  std::string drop_file;
  std::string error_log;       // the error log's lines, empty when none
  std::string activity_log;    // the door's own log (hingework/log.h), empty when none
  std::string standard_error;  // what the door told on standard error
  int64_t elapsed_ms = 0;      // on the virtual clock
  int script_steps_left = 0;   // steps the session ended before
};

// Runs the door's flow from start-up to the end of its session.
Outcome Run(const DoorIdentity& identity, const std::function<void()>& flow, const SetUp& set_up = {},
            const Script& script = {});

}  // namespace hingework::testing
