// The process: the command tail, the environment, and the command
// interpreter run on the sysop's terminal.
#pragma once

#include <string>
#include <vector>

namespace platform {

class Process {
 public:
  virtual ~Process() = default;
  // The arguments after the program name, joined by single blanks.
  virtual std::string CommandTail() = 0;
  // The value of an environment variable; "" when unset.
  virtual std::string GetEnv(const std::string& name) = 0;
  // True when the session has a sysop's terminal for the shell.
  virtual bool HasTerminal() = 0;
  // Runs the command interpreter ($SHELL, else /bin/sh) interactively on the
  // sysop's terminal and waits for it, with `notice` on a line of the
  // terminal first (for the sysop only); false when there is no terminal.
  virtual bool RunShell(const std::string& notice) = 0;
};

// Joins arguments as the command tail: single blanks between them.
std::string JoinCommandTail(const std::vector<std::string>& args);

}  // namespace platform
