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

// The command line of this run, its options taken out (a bad one ends the
// door with the usage status); the door state's command_line, com_irq and
// use_fossil set from it.
void TakeCommandLine();

// The configuration file and the drop file it names, read as a session reads
// them; returns the name of the drop file's format. In two steps for --check.
const char* ReadSetUp();
void ReadConfigurationFile();
const char* ReadDropFile();

// Whether the session is local (local_mode), once the drop file is read:
// what it says, unless --connect names the caller's line, or a DOOR32.SYS of
// line type 0 names a connected socket above 2 without /FD (WWIV writes
// type 0 for every mode, its socket on line 2).
void DecideWhetherLocal();

// Why a local session cannot run where it was started: it needs
// descriptors 0 and 1 to be a terminal, or it would run unseen. Empty when
// it can.
std::string LocalSessionProblem();

// What start-up makes of the caller's line, and why the door could not run
// on it when it cannot.
struct LinePlan {
  platform::LineSettings settings;
  std::string what;     // where the line is, for the sysop
  std::string problem;  // empty when the door can run on it
  std::string subject;  // the handle or variable concerned
  // The problem lies in descriptors only the BBS hands over.
  bool known_only_under_the_bbs = false;
};
LinePlan PlanLine();

// How the line is opened, at start-up and at the idle re-initialisation; a
// line the door cannot run on ends it with the line status.
platform::LineSettings SessionLineSettings();

}  // namespace hingework
