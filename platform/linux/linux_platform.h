// Setting up the real platform for one session and putting it all back: the
// standard descriptors made safe, the clock, the line, the sysop's terminal
// and keyboard, the process and the signal handlers installed, and the
// terminal kept painted while output streams.
//
// What main must do so the terminal and the line are put back on every way
// out (a normal end, a ProgramEnd, a reported DoorError, SIGTERM):
//   - call ReopenStandardDescriptors() before anything opens a file;
//   - make the LinuxPlatform a local of main, outside the error trap, so it
//     outlives the report of a failure and is destroyed after it;
//   - catch ProgramEnd (and DoorError, which ends in one) and return the exit
//     code from main: never std::exit, _exit or abort while it lives.
// SIGTERM, SIGHUP and (local) SIGINT only set flags; the framework ends the
// session by a ProgramEnd, which takes the path above. Should an exception
// escape main, or std::exit be called after all, the terminal and the line
// are still put back (from std::terminate and std::atexit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class ConsoleEndpoint;
class Keyboard;
class SystemClock;
class SystemLine;
class SystemProcess;
class Terminal;

// Reopens fd 0, 1 and 2 on /dev/null where they were closed at start, so no
// file the door opens later lands there (fd 0 taken for the line).
void ReopenStandardDescriptors();

// Whose terminal fd 0 and 1 are, as far as the command line can tell.
// A session left without a sysop's terminal listens for one to attach
// (console_endpoint.h) from the moment start-up calls TakeSysopTerminal().
enum class TerminalPlan {
  kNone,        // the caller's (/FD): the node runs headless
  kNow,         // the sysop's: a local test session, taken at once
  kBesideLine,  // the sysop's unless the line turns out to run on them;
                // decided when start-up calls TakeSysopTerminal()
};

// A local test session has no use without the sysop's terminal (an unknown
// or unusable TERM): it ends with the door's status for its line, which in
// a local session is that terminal.
inline constexpr int kLocalSessionWithoutTerminal = 5;

class LinuxPlatform {
 public:
  // `plan`: whether and when to paint and read the sysop's terminal on fd 0
  // and 1 (only ever when standard output is a terminal).
  // `local_session` decides what ^C does (signals.h).
  LinuxPlatform(int argc, const char* const* argv, TerminalPlan plan, bool local_session);
  // Paints a last time, closes the line and puts the terminal back.
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  bool HasTerminal() const { return terminal_ != nullptr; }

 private:
  // Takes the terminal on fd 0 and 1 when it is one and is not the line's
  // (unless `plan` says they are the caller's); without one, listens for an
  // attached terminal.
  void TakeTerminal(TerminalPlan plan, int node);
  void ListenForConsole(int node);
  // The sysop's terminal, local or attached, is painted, runs the shell and
  // gives the keys from now on; and no more.
  void UseTerminal(Terminal& terminal);
  void StopUsingTerminal();
  void InstallAll();
  void Paint();
  // Closes the line and gives the terminal back; safe to repeat.
  void PutBack();
  static void PutBackOnExit();
  [[noreturn]] static void PutBackOnTerminate();

  std::unique_ptr<SystemClock> clock_;
  std::unique_ptr<SystemLine> line_;
  std::unique_ptr<Terminal> terminal_;  // the local one
  std::unique_ptr<ConsoleEndpoint> endpoint_;
  Terminal* in_use_ = nullptr;  // the local or the attached one
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<SystemProcess> process_;
  int64_t last_paint_ms_ = 0;
  bool local_session_ = false;
  bool drained_ = false;
  std::string program_;
};

}  // namespace platform
