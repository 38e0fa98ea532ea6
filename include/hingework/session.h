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

#include <concepts>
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
  // Screen files the door cannot do without: --check tells where it finds
  // them and which are missing. None: --check says nothing of screens.
  std::vector<std::string> screens;
};

// Returns the exit status for main. A flow that returns ends the session as
// ReturnToBbs({.goodbye = false}) does.
int RunDoor(int argc, char** argv, const DoorIdentity& identity, const std::function<void()>& flow);

// The session inside RunDoor, for a door whose program around it is its own
// (its tests, on a platform of theirs): the start-up (the configuration file,
// the drop file, the caller's line, the terminal's ANSI probe), the flow,
// and the hand-back. It ends only by the session's end, which it throws to
// the program around it: RunDoor catches it and returns its status.
[[noreturn]] void RunSession(const DoorIdentity& identity, const std::function<void()>& flow);

// Acts on what arrived since the last step: a caller who hung up, or a
// SIGTERM, ends the session here (and the call does not return). Ask, Pause
// and ShowFile do it themselves; a door marks the steps between them with it
// where it does more than one thing between two waits.
void Step();

struct ReturnOptions {
  bool goodbye = true;  // "Thank you for using" the door, before the caller goes back
};

// Hands the caller back to the BBS; the drop file is written back. Never
// returns.
//
//   hingework::ReturnToBbs({.goodbye = false});
[[noreturn]] void ReturnToBbs(const ReturnOptions& options = {});

// Kit 1.0's form: ReturnToBbs(false) is ReturnToBbs({.goodbye = false}). A
// bool alone (so that ReturnToBbs({}) is the default options, not false).
template <std::same_as<bool> Goodbye>
[[noreturn]] void ReturnToBbs(Goodbye goodbye) {
  ReturnToBbs(ReturnOptions{.goodbye = goodbye});
}

}  // namespace hingework
