// The caller's line at start-up and at the idle re-initialisation: the plan
// made from what this process was handed and what the session read, whether
// the session is local after all, and the line opened.
#pragma once

#include <string>

#include "framework/ending/line_plan.h"
#include "platform/line.h"

namespace hingework {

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
