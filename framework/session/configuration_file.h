// The configuration file: lines 1 to 4 (the drop file, the BBS's name, the
// sysop's first and last names) into the door state, and the drop file it
// names read by the reader its name picks.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hingework {

// The configuration file's lines as start-up read them (trimmed); none in a
// local session.
const std::vector<std::string>& ConfigurationLines();
void ForgetConfigurationLines();

// The configuration file the command line names; no name ends the door
// with the configuration status, as does a file it cannot use.
void ReadConfigurationFile();

// The drop file the configuration named, read by the first format whose
// name it bears; returns that format's name. --node overrides its node.
const char* ReadDropFile();

// Runs a drop file's reader as start-up does: a file it finds unreadable
// or unusable is shown (not under --check) and reported, and ends the door.
void ReadShowingFailures(const std::function<void()>& read);

// Both, as a session reads them; in two steps for --check.
const char* ReadSetUp();

}  // namespace hingework
