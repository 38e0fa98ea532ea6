// Reading the command line.
#include "framework/session/command_line.h"

#include <cmath>
#include <string_view>

#include "framework/session/door_state.h"

namespace hingework {

namespace {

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

std::string ConfigurationPath(const std::string& command_line) {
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
  if (value > 32767) value = 32767;
  return static_cast<int>(std::nearbyint(negative ? -value : value));
}

bool LocalTestSession() { return AsksForLocalSession(door.command_line); }

}  // namespace hingework
