// How a kit call runs the door author's request, for every file of the kit
// (kit.cpp and the kit_*.cpp beside it). One rule: the session's end is
// final. Whatever ends it inside a call (an end, a failure, an exception) is
// reported there, as the trap in main would report it, and only the end
// leaves the call. A door's catch (...) may take the end but gets no call
// back: the next one ends the program.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <type_traits>

#include "framework/ending/error_trap.h"
#include "framework/ending/session_end.h"
#include "framework/session/program.h"
#include "hingework/session.h"
#include "platform/failure.h"

namespace hingework {

// Runs one kit call for the door's code.
template <typename Call>
decltype(auto) KitCall(Call&& call) {
  using Result = decltype(call());
  if (SessionEndedWith() >= 0) {
    // From a destructor while the end unwinds the door's code: nothing to
    // do, and the end is on its way out already.
    if (std::uncaught_exceptions() > 0) return Result();
    EndProgramNow(SessionEndedWith());
  }
  try {
    // What the call said reaches the caller before the door's own code goes
    // on, however long that takes.
    if constexpr (std::is_void_v<Result>) {
      call();
      SendWhatWasSaid();
      return;
    } else {
      Result result = call();
      SendWhatWasSaid();
      return result;
    }
  } catch (...) {
    NoteSessionEnded(ReportCurrentException());
  }
  throw platform::ProgramEnd{SessionEndedWith()};
}

// What RunDoor runs once the program is set up, and the harness in a test:
// the door's identity taken, start-up, the ANSI probe, then `probed` (the
// harness starts its caller's script there) and the flow, and the hand-back
// once the flow returns. Never returns: the session's end is thrown.
[[noreturn]] void RunDoorSession(const DoorIdentity& identity, const std::function<void()>& flow,
                                 const std::function<void()>& probed = {});

// The door's own options, for the command line's parser and --help, and
// the screens --check looks for.
void TakeDoorOptions(const DoorIdentity& identity);

// Where Log() appends: --door-log, else the door's name and ".log" beside
// the error log.
std::string ActivityLogPath();

// For a fresh run: forget what the kit calls told the sysop.
void ForgetKitState();

// The door's version as the banner shows it, with its leading blank.
std::string ShownDoorVersion(const DoorIdentity& identity);

}  // namespace hingework
