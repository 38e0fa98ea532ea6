// Start-up: the command line, the configuration file and the drop file named
// in it turned into a filled door state, and the caller's line opened; then
// the probe of the caller's terminal for ANSI. DoorStartup runs the steps in
// their order; each has its file.
#pragma once

#include "framework/ending/open_line.h"
#include "framework/session/ansi_probe.h"
#include "framework/session/configuration_file.h"

namespace hingework {

// Returns only when the session can go on.
void DoorStartup();

// The command line of this run, its options taken out (a bad one ends the
// door with the usage status); the door state's command_line, com_irq and
// use_fossil set from it.
void TakeCommandLine();

}  // namespace hingework
