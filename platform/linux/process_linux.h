// The real process: its command line, its environment, and the command
// interpreter run on the sysop's terminal.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

class Terminal;

// Notes what every open descriptor is, before the door opens a file of its
// own: the first thing main does, so that a descriptor the BBS named and
// did not hand over cannot be taken for the one the door opened next.
void NoteStartingDescriptors();

// What a descriptor is now: the same test as at the start.
DescriptorKind KindOfDescriptor(int fd);

// In a child the door starts, once its descriptors 0 to 2 are in place:
// closes every other one, so that nothing the door has open (the caller's
// line, curses' copies of the sysop's terminal, the console's sockets, the
// wake-up) outlives the door in a program the sysop leaves running.
void CloseNonStandardDescriptors();

// The waits for the sysop's shell, here or in an attach command, still end
// the session at once for what would end it anywhere else: SIGTERM, SIGHUP,
// the caller's line gone. SessionMustEnd tells whether one has come;
// WatchForSessionEnd adds to a poll what wakes it for them (the signal
// wake-up, the line's hang-up; the caller's bytes wait for after the shell)
// and returns the poll's time-out: -1, or how often a modem's carrier must
// be looked at. After the poll, DrainWake.
bool SessionMustEnd();
int WatchForSessionEnd(pollfd* fds, nfds_t& count);

class SystemProcess : public Process {
 public:
  // `terminal` is the sysop's terminal (null for none), `terminal_out_fd` the
  // descriptor it writes to; the shell gets its input and that output.
  SystemProcess(int argc, const char* const* argv, Terminal* terminal, int terminal_out_fd = 1);

  std::vector<std::string> Arguments() override { return args_; }
  std::string GetEnv(const std::string& name) override;
  bool HasTerminal() override { return terminal_ != nullptr; }
  bool RunShell(const std::string& notice) override;
  void Diagnose(const std::string& line) override;
  void WriteStandardError(const std::string& bytes) override;
  void Say(const std::string& line) override;
  DescriptorKind StartingDescriptor(int fd) override;
  bool SameStartingDescriptor(int fd_a, int fd_b) override;

  // The sysop's terminal, once the session has one.
  void SetTerminal(Terminal* terminal, int terminal_out_fd) {
    terminal_ = terminal;
    terminal_out_fd_ = terminal_out_fd;
  }
  // Where the shell runs when it does not run here: an attached terminal's
  // shell runs in its attach command, which `run` asks and waits for. Set
  // once; it is used only while a terminal is set.
  void SetShellElsewhere(std::function<bool(const std::string& notice)> run) { shell_elsewhere_ = std::move(run); }
  // Tells whether a descriptor is the caller's line.
  void SetCallerLine(std::function<bool(int fd)> is_caller_line) { is_caller_line_ = std::move(is_caller_line); }
  // When Diagnose last wrote to standard error (the monotonic clock, as
  // line_fd.h counts it); -1 for never.
  int64_t DiagnosedAtMs() const { return diagnosed_at_ms_; }
  // A local shell the session ended under gets SIGHUP, and the terminal goes
  // back to whoever had it before the shell: once the write-back is done.
  void HangUpShell();

 private:
  std::vector<std::string> args_;
  std::function<bool(int fd)> is_caller_line_;
  std::function<bool(const std::string& notice)> shell_elsewhere_;
  Terminal* terminal_;
  int terminal_out_fd_;
  pid_t left_shell_ = 0;  // its process group
  int shell_tty_ = -1;
  pid_t shell_foreground_ = 0;
  int64_t diagnosed_at_ms_ = -1;
};

}  // namespace platform
