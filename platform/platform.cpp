// The installed services and the one console.
#include "platform/platform.h"

#include <cstdlib>
#include <utility>

#include "platform/console.h"

namespace platform {

namespace {
Services installed;
std::function<void()> terminal_painter;
std::function<void()> terminal_chooser;

template <typename T>
T& Require(T* service) {
  // A missing service is a wiring fault of the program, not a door failure.
  if (service == nullptr) std::abort();
  return *service;
}
}  // namespace

void InstallServices(const Services& services) { installed = services; }

Console& console() {
  static Console the_console;
  return the_console;
}

Line& line() { return Require(installed.line); }
Keyboard& keyboard() { return Require(installed.keyboard); }
Clock& clock() { return Require(installed.clock); }
Process& process() { return Require(installed.process); }

void SetSysopTerminalChooser(std::function<void()> choose) { terminal_chooser = std::move(choose); }

void TakeSysopTerminal() {
  if (terminal_chooser) terminal_chooser();
}

void SetTerminalPainter(std::function<void()> paint) { terminal_painter = std::move(paint); }

bool HasSysopTerminal() { return static_cast<bool>(terminal_painter); }

void PaintTerminal() {
  if (terminal_painter) terminal_painter();
}

}  // namespace platform
