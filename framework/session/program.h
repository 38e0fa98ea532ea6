// A door program's life around its flow: what the BBS handed over noted
// before anything is opened, --help and --version, the Linux platform set up
// for the kind of session the command line asks for (the sysop's terminal
// only where it is not the caller's), --check, the door's flow under the one
// error trap, and the console dump at the end.
#pragma once

#include <functional>
#include <string>

namespace hingework {

struct ProgramIdentity {
  std::string program;       // the command's name, for --help
  std::string door_name;     // "ZENTHARO"
  std::string door_version;  // with its leading blank: " 1.7"
};

// Returns the exit status for main.
int RunProgram(int argc, char** argv, const ProgramIdentity& identity, const std::function<void()>& door_main);

// Ends the program at once with `exit_status`, from wherever it is: for a
// door's code that goes on after its session has ended (it caught the end),
// which no unwinding can be trusted to leave. Under RunProgram the process
// exits, the console dump written and the terminal and line put back as at
// any exit; elsewhere (the tests) it throws ProgramEnd.
[[noreturn]] void EndProgramNow(int exit_status);

}  // namespace hingework
