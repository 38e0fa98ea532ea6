// Start-up: the command line, the configuration file and the drop file named
// in it turned into a filled door state, and the caller's line opened; then
// the probe of the caller's terminal for ANSI. DoorStartup runs the steps in
// their order; each has its file.
#pragma once

#include <string>

#include "framework/session/ansi_probe.h"
#include "framework/session/configuration_file.h"
#include "framework/session/line_plan.h"
#include "platform/line.h"

namespace hingework {

// Returns only when the session can go on.
void DoorStartup();

// The command line of this run, its options taken out (a bad one ends the
// door with the usage status); the door state's command_line, com_irq and
// use_fossil set from it.
void TakeCommandLine();

// Whether the session is local (local_mode), once the drop file is read:
// what it says, unless --connect names the caller's line, or a DOOR32.SYS of
// line type 0 names a connected socket above 2 without /FD (WWIV writes
// type 0 for every mode, its socket on line 2).
void DecideWhetherLocal();

// LocalSessionProblemFor this process's descriptors.
std::string LocalSessionProblem();

// PlanLineFor what this process was handed and what the session read.
LinePlan PlanLine();

// How the line is opened, at start-up and at the idle re-initialisation; a
// line the door cannot run on ends it with the line status.
platform::LineSettings SessionLineSettings();

// Opens the caller's line as planned; a line that will not open ends the
// door with the line status ("Fossil driver not initialized!" for /FD).
void OpenLine();

}  // namespace hingework
