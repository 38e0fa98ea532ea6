// ZENTHARO's main flow: the title banner, the opening screen, the ANSI and
// colour checks, and the menu of screen files "1" to "80" until Q. It is a
// door on the kit's public calls alone.
#pragma once

#include <string>

#include "hingework/session.h"

namespace zentharo {

// The door's identity: the title the session end and the status line show,
// the version text, the command's name, and the screens it cannot do without.
inline hingework::DoorIdentity Identity() {
  return {.name = "ZENTHARO", .version = "1.7", .program = "zentharo", .screens = {"82", "MENU"}};
}

// The flow RunDoor runs once the session has started.
void ViewerFlow();

// The whole session around the flow (start-up, flow, hand-back), for the
// tests; ends only through the session's end.
[[noreturn]] void RunViewer();

// The screen a menu answer (already upper-cased) shows: "1" to "80" exactly;
// "" for anything else.
std::string ScreenForAnswer(const std::string& answer);

}  // namespace zentharo
