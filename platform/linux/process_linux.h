// The real process: its command line, its environment, and the command
// interpreter run on the sysop's terminal.
#pragma once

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

 private:
  std::vector<std::string> args_;
  std::function<bool(int fd)> is_caller_line_;
  std::function<bool(const std::string& notice)> shell_elsewhere_;
  Terminal* terminal_;
  int terminal_out_fd_;
};

}  // namespace platform
