// Reading the command line.
#include "framework/state/command_line.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "framework/state/door_state.h"
#include "framework/state/field_text.h"
#include "platform/ascii_case.h"

namespace hingework {

namespace {

// Splits a command line at its first blank into a configuration path and the switches after it,
// and answers from those two parts what kind of session is asked for. The queries look for
// capitals, so they expect text that has been through NormaliseCommandLine. As that loses the case
// of paths, a list shared by the functions here pairs a capitalised path with its spelling as
// typed. ForgetPathsAsWritten empties it at the start of a run, before NotePathAsWritten adds to
// it and PathAsWritten searches it.
std::string_view TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string NormaliseCommandLine(const std::string& tail) {
  size_t first = tail.find_first_not_of(' ');
  std::string line = first == std::string::npos ? std::string() : tail.substr(first);
  return platform::InCapitals(line);
}

std::string CommandLineAsWritten(const std::string& tail) {
  const size_t first = tail.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : tail.substr(first);
}

namespace {

struct PathAsWrittenPair {
  std::string upper_cased;
  std::string written;
};
std::vector<PathAsWrittenPair> paths_as_written;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void NotePathAsWritten(const std::string& upper_cased, const std::string& written) {
  // Only a path that upper-casing made: the same text but for its case.
  const bool same_but_case =
      upper_cased.size() == written.size() && NormaliseCommandLine(written) == NormaliseCommandLine(upper_cased);
  // Equal length matters beyond the comparison: PathAsWritten cuts the written spelling at an
  // offset measured in the capitalised one.
  if (same_but_case) paths_as_written.push_back({upper_cased, written});
}

void ForgetPathsAsWritten() { paths_as_written.clear(); }

std::string PathAsWritten(const std::string& path) {
  // Exact matches are tried over the whole list first, so a directory match on an earlier pair
  // cannot hide them.
  for (const PathAsWrittenPair& pair : paths_as_written) {
    if (path == pair.upper_cased) return pair.written;
  }
  for (const PathAsWrittenPair& pair : paths_as_written) {
    // The directory of a noted path, and a name of the door's own after it.
    const std::string& upper = pair.upper_cased;
    // Ends just past the last separator: for C:\BBS\A.CFG noted as c:\bbs\a.cfg it is 7, and
    // C:\BBS\B.SYS comes back as c:\bbs\B.SYS.
    size_t directory = upper.size();
    while (directory > 0 && !IsSeparator(upper[directory - 1])) --directory;
    if (directory == 0 || path.size() <= directory || path.compare(0, directory, upper, 0, directory) != 0) continue;
    if (std::any_of(path.begin() + static_cast<std::ptrdiff_t>(directory), path.end(), IsSeparator)) continue;
    return pair.written.substr(0, directory) + path.substr(directory);
  }
  return path;
}

std::string ConfigurationPath(const std::string& command_line) {
  // Without a blank, find gives npos and the whole line is the path; a leading blank would make
  // the path empty.
  return std::string(TrimBlanks(std::string_view(command_line).substr(0, command_line.find(' '))));
}

std::string CommandSwitches(const std::string& command_line) {
  size_t blank = command_line.find(' ');
  return blank == std::string::npos ? std::string() : command_line.substr(blank + 1);
}

bool AsksForLocalSession(const std::string& command_line) {
  // LOCAL has to be the entire path, but among the switches it counts anywhere, even inside a
  // longer word.
  return ConfigurationPath(command_line) == "LOCAL" || CommandSwitches(command_line).find("LOCAL") != std::string::npos;
}

bool AsksForInheritedLine(const std::string& command_line) {
  return CommandSwitches(command_line).find("/FD") != std::string::npos;
}

namespace {

// The number a text starts with, blanks anywhere in it ignored (as BASIC's
// VAL reads "1 0"), by the drop files' rules.
int NumberIgnoringBlanks(std::string_view text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ') compact += c;
  }
  return Int16FromText(compact);
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the tail, then the variable it may name
int InterruptLine(const std::string& command_line, const std::string& irq_environment) {
  const std::string switches = CommandSwitches(command_line);
  if (switches.find('/') == std::string::npos && switches.find('*') == std::string::npos) return 0;
  if (switches.find("%IRQ%") != std::string::npos) return NumberIgnoringBlanks(irq_environment);
  size_t slash = switches.find('/');
  // At most two characters are read: "/10" gives 10, and "/ 5" gives 5 once its blank is dropped.
  std::string digits = slash == std::string::npos ? switches.substr(0, 2) : switches.substr(slash + 1, 2);
  return NumberIgnoringBlanks(digits);
}

// Depends on door.command_line, so it means something only after TakeCommandLine has set that.
bool LocalTestSession() { return AsksForLocalSession(door.command_line); }

}  // namespace hingework
