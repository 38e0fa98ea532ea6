// The real process: its command line, its environment, and the command
// interpreter run on the sysop's terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

class Terminal;

class SystemProcess : public Process {
 public:
  // `terminal` is the sysop's terminal (null for none), `terminal_out_fd` the
  // descriptor it writes to; the shell gets its input and that output.
  SystemProcess(int argc, const char* const* argv, Terminal* terminal, int terminal_out_fd = 1);

  std::string CommandTail() override;
  std::string GetEnv(const std::string& name) override;
  bool HasTerminal() override { return terminal_ != nullptr; }
  bool RunShell(const std::string& notice) override;

 private:
  std::vector<std::string> args_;
  Terminal* terminal_;
  int terminal_out_fd_;
};

}  // namespace platform
