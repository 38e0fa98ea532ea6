// Hingework for door authors: a door's life. RunDoor is all of main: it
// reads the command line, the configuration file and the BBS's drop file,
// opens the caller's line, probes the caller's terminal, runs the door's
// flow, and hands the caller back to the BBS with the drop file written back.
// Every failure is shown, logged and ends the door with its exit status. An
// exception the flow lets out (its own, std::stoi's, std::bad_alloc) is such
// a failure (status 6), after which the drop file is still written back.
// Once the session has ended (the caller handed back or gone, a failure), no
// call of the kit returns into the flow, even to a catch (...) that took the
// end: the program ends with the session's status.
//
//   int main(int argc, char** argv) {
//     return hingework::RunDoor(argc, argv, {.name = "ONELINERS", .version = "1.0"}, [] {
//       hingework::Write("Hello, " + hingework::Caller().name, {.newline = true});
//       hingework::Pause();
//     });
//   }
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hingework/options.h"

namespace hingework {

struct DoorIdentity {
  std::string name;                 // the title: the status line and the goodbye show it
  std::string version;              // "1.0"
  std::string program;              // the command's name for --help; the name in lower case when empty
  std::vector<DoorOption> options;  // the door's own options (hingework/options.h)
};

// Returns the exit status for main. A flow that returns ends the session as
// ReturnToBbs(false) does.
int RunDoor(int argc, char** argv, const DoorIdentity& identity, const std::function<void()>& flow);

// Hands the caller back to the BBS: with `goodbye`, "Thank you for using"
// the door; the drop file is written back. Never returns.
[[noreturn]] void ReturnToBbs(bool goodbye = true);

}  // namespace hingework
