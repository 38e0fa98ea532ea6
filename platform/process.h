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
  // sysop's terminal and waits for it; false when there is no terminal.
  virtual bool RunShell() = 0;
  // One line for whoever started the door (a sysop at a shell, the BBS's
  // log), on standard error; nothing when standard error is the caller's
  // line, whose screen is the door's to draw.
  virtual void Diagnose(const std::string& line) = 0;
};

// Joins arguments as the command tail: single blanks between them.
std::string JoinCommandTail(const std::vector<std::string>& args);

}  // namespace platform
