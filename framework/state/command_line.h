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

// The command tail as the sysop wrote it, leading blanks removed: what the
// door says about a path of it shows that, while the door matches the
// upper-cased one.
std::string CommandLineAsWritten(const std::string& tail);

// Paths the door upper-cases to match them (the configuration path, the
// drop file's path from configuration line 1) and how the sysop wrote
// them; forgotten again by ForgetPathsAsWritten.
void NotePathAsWritten(const std::string& upper_cased, const std::string& written);
void ForgetPathsAsWritten();

// A path for messages, in the sysop's case: a noted path, or a file beside
// one (USERINFO.DAT's DOOR.SYS), with its directory as the sysop wrote it
// and the door's own name after it; any other path as it is.
std::string PathAsWritten(const std::string& path);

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

// The door state's command line, as start-up recorded it.
bool LocalTestSession();

}  // namespace hingework
