// Start-up: the command line, the configuration file and the drop file named
// in it turned into a filled door state, and the caller's line opened; then
// the probe of the caller's terminal for ANSI.
#pragma once

#include <string>
#include <vector>

#include "platform/line.h"

namespace hingework {

// Returns only when the session can go on.
void DoorStartup();

// Sets ansi_mode to -1 when the caller's terminal answers the cursor
// position request; never clears it.
void DetectAnsi();

// The configuration file's lines as start-up read them (trimmed).
const std::vector<std::string>& ConfigurationLines();

// How the line is opened, at start-up and at the idle re-initialisation.
platform::LineSettings SessionLineSettings();

}  // namespace hingework
