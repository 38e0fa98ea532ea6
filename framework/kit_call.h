// How a kit call runs the door author's request, for every file of the kit
// (kit.cpp and the kit_*.cpp beside it). One rule: the session's end is
// final. Whatever ends it inside a call (an end, a failure, an exception) is
// reported there, as the trap in main would report it, and only the end
// leaves the call. A door's catch (...) may take the end but gets no call
// back: the next one ends the program.
#pragma once

#include <exception>

#include "framework/ending/error_trap.h"
#include "framework/ending/session_end.h"
#include "framework/session/program.h"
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
    return call();
  } catch (...) {
    NoteSessionEnded(ReportCurrentException());
  }
  throw platform::ProgramEnd{SessionEndedWith()};
}

}  // namespace hingework
