// Reading the command line.
#include "framework/session/command_line.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "framework/session/door_state.h"

namespace hingework {

namespace {

// Splits the command tail into a first word, the configuration path, and the switches after it,
// which the session and interrupt queries search. Those queries look for capitals, so they expect
// text that has been through NormaliseCommandLine. Because upper-casing loses a path's spelling, a
// list shared across the file pairs each upper-cased path with its written form: NotePathAsWritten
// fills it, PathAsWritten reads it, and a path must be noted before it can be translated.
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
  for (char& c : line) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return line;
}

// Drops the same leading blanks as NormaliseCommandLine, so both results have equal length and
// differ only in case.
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
  if (same_but_case) paths_as_written.push_back({upper_cased, written});
}

void ForgetPathsAsWritten() { paths_as_written.clear(); }

std::string PathAsWritten(const std::string& path) {
  for (const PathAsWrittenPair& pair : paths_as_written) {
    if (path == pair.upper_cased) return pair.written;
  }
  // Runs only after no whole path matched, so an exact entry wins over a directory match. With
  // /BBS/DOOR.SYS noted as /bbs/Door.sys, /BBS/USERS.SYS becomes /bbs/USERS.SYS. One offset serves
  // both spellings because noted pairs have equal length.
  for (const PathAsWrittenPair& pair : paths_as_written) {
    // The directory of a noted path, and a name of the door's own after it.
    const std::string& upper = pair.upper_cased;
    size_t directory = upper.size();
    while (directory > 0 && !IsSeparator(upper[directory - 1])) --directory;
    if (directory == 0 || path.size() <= directory || path.compare(0, directory, upper, 0, directory) != 0) continue;
    // A further separator means a subdirectory whose spelling this pair does not know.
    if (std::any_of(path.begin() + static_cast<std::ptrdiff_t>(directory), path.end(), IsSeparator)) continue;
    return pair.written.substr(0, directory) + path.substr(directory);
  }
  return path;
}

std::string ConfigurationPath(const std::string& command_line) {
  // With no blank, find gives npos and substr takes the whole text; a leading blank gives an empty
  // path.
  return std::string(TrimBlanks(std::string_view(command_line).substr(0, command_line.find(' '))));
}

std::string CommandSwitches(const std::string& command_line) {
  size_t blank = command_line.find(' ');
  return blank == std::string::npos ? std::string() : command_line.substr(blank + 1);
}

bool AsksForLocalSession(const std::string& command_line) {
  return ConfigurationPath(command_line) == "LOCAL" || CommandSwitches(command_line).find("LOCAL") != std::string::npos;
}

bool AsksForInheritedLine(const std::string& command_line) {
  return CommandSwitches(command_line).find("/FD") != std::string::npos;
}

int InterruptLine(const std::string& command_line, const std::string& irq_environment) {
  const std::string switches = CommandSwitches(command_line);
  if (switches.find('/') == std::string::npos && switches.find('*') == std::string::npos) return 0;
  if (switches.find("%IRQ%") != std::string::npos) return NumericValue(irq_environment);
  size_t slash = switches.find('/');
  // Two characters at most: "/15" gives 15 and "/FD" gives 0. Without a slash, a star let the text
  // through, and its first two characters count, so "10*" gives 10.
  std::string digits = slash == std::string::npos ? switches.substr(0, 2) : switches.substr(slash + 1, 2);
  return NumericValue(digits);
}

int NumericValue(const std::string& text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ') compact += c;
  }
  size_t i = 0;
  bool negative = false;
  if (i < compact.size() && (compact[i] == '-' || compact[i] == '+')) negative = compact[i++] == '-';
  double value = 0;
  bool any = false;
  while (i < compact.size() && compact[i] >= '0' && compact[i] <= '9') {
    value = value * 10 + (compact[i++] - '0');
    any = true;
  }
  if (i < compact.size() && compact[i] == '.') {
    double scale = 0.1;
    for (++i; i < compact.size() && compact[i] >= '0' && compact[i] <= '9'; ++i, scale /= 10) {
      value += (compact[i] - '0') * scale;
      any = true;
    }
  }
  if (!any) return 0;
  // Capped before the sign is applied, so results stay within -32767 to 32767 and fit the 16-bit
  // fields.
  if (value > 32767) value = 32767;
  // In the default rounding mode halves go to the even number: "12.5" gives 12, "13.5" gives 14.
  return static_cast<int>(std::nearbyint(negative ? -value : value));
}

bool LocalTestSession() { return AsksForLocalSession(door.command_line); }

}  // namespace hingework
