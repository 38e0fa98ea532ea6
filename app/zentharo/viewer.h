// ZENTHARO's main flow: the title banner, the opening screen, the ANSI and
// colour checks, and the menu of screen files "1" to "80" until Q.
#pragma once

#include <string>

namespace zentharo {

// The door's identity: the title the session end and the status line show,
// and the version text, with its leading blank.
inline constexpr const char* kDoorName = "ZENTHARO";
inline constexpr const char* kDoorVersion = " 1.7";

// Runs the door; ends only through the framework's session end or trap.
[[noreturn]] void RunViewer();

// The screen a menu answer (already upper-cased) shows: "1" to "80" exactly;
// "" for anything else.
std::string ScreenForAnswer(const std::string& answer);

}  // namespace zentharo
