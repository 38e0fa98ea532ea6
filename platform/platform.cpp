// The installed services and the one console.
#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/console.h"

namespace platform {

namespace {
// Holds bare pointers that nothing here deletes, so whoever installs a service must keep it alive
// for as long as the accessors below may hand it out.
Services installed;
std::function<void()> terminal_painter;
std::function<void(int node)> terminal_chooser;
std::function<attach::SessionSummary()> session_describer;
std::function<std::span<const int>()> watched_fds;
std::function<void()> watched_ready;
std::vector<ConsoleTrouble> console_troubles;

template <typename T>
T& Require(T* service) {
  // A missing service is a wiring fault of the program, not a door failure.
  if (service == nullptr) std::abort();
  return *service;
}
}  // namespace

void InstallServices(const Services& services) { installed = services; }

Console& console() {
  // Built on the first call rather than at program start, so it needs no InstallServices()
  // beforehand.
  static Console the_console;
  return the_console;
}

Line& line() { return Require(installed.line); }
Keyboard& keyboard() { return Require(installed.keyboard); }
Clock& clock() { return Require(installed.clock); }
Process& process() { return Require(installed.process); }

void SetSysopTerminalChooser(std::function<void(int node)> choose) { terminal_chooser = std::move(choose); }

void TakeSysopTerminal(int node) {
  if (terminal_chooser) terminal_chooser(node);
}

void NoteConsoleTrouble(ConsoleTrouble trouble) { console_troubles.push_back(std::move(trouble)); }

// The exchange leaves the list empty, so each trouble is handed over once and a second call
// returns none.
std::vector<ConsoleTrouble> TakeConsoleTroubles() { return std::exchange(console_troubles, {}); }

void SetSessionDescriber(std::function<attach::SessionSummary()> describe) { session_describer = std::move(describe); }

attach::SessionSummary DescribeSession() { return session_describer ? session_describer() : attach::SessionSummary{}; }

void SetWatchedFds(std::function<std::span<const int>()> fds, std::function<void()> ready) {
  watched_fds = std::move(fds);
  watched_ready = std::move(ready);
}

std::span<const int> WatchedFds() {
  if (!watched_fds) return {};
  const std::span<const int> fds = watched_fds();
  // The span is a view of the provider's own storage, which must outlast the caller's use of it.
  // first() must not be asked for more than there is, hence the min: 3 descriptors give 3, 10 give
  // the first 8.
  return fds.first(std::min(fds.size(), kMaxWatchedFds));
}

void WatchedFdsReady() {
  if (watched_ready) watched_ready();
}

void SetTerminalPainter(std::function<void()> paint) { terminal_painter = std::move(paint); }

// Having a painter is what counts as having a terminal: installing an empty function makes this
// false and PaintTerminal() a no-op.
bool HasSysopTerminal() { return static_cast<bool>(terminal_painter); }

void PaintTerminal() {
  if (terminal_painter) terminal_painter();
}

}  // namespace platform
