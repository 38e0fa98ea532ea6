// The command line as the door reads it: the command tail upper-cased, its
// first word the configuration path, the switches after it. On Linux a path
// has slashes and may hold LOCAL or /FD (/usr/local/bbs, /srv/fdoors), so the
// switches are looked for after the first word only; a first word that is
// LOCAL by itself still starts a local session.
#pragma once

#include <string>

namespace hingework {

// The command tail with leading blanks removed and a-z upper-cased.
std::string NormaliseCommandLine(const std::string& tail);

// The configuration path: up to the first blank, trimmed.
std::string ConfigurationPath(const std::string& command_line);

// What follows the configuration path.
std::string CommandSwitches(const std::string& command_line);

// A local test session: LOCAL among the switches, or LOCAL alone as the
// first word.
bool AsksForLocalSession(const std::string& command_line);

// The line is the one handed over on standard input and output.
bool AsksForInheritedLine(const std::string& command_line);

// The interrupt line the switches name (a slash and two characters, or
// %IRQ% with the value of IRQ); 0 when none.
int InterruptLine(const std::string& command_line, const std::string& irq_environment);

// The number a text starts with, blanks anywhere in it ignored, 0 when it
// does not start with one, rounded.
int NumericValue(const std::string& text);

// The door state's command line, as start-up recorded it.
bool LocalTestSession();

}  // namespace hingework
