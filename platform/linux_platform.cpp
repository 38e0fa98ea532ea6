// Building the real services, installing them, and taking them down.
#include "platform/linux_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/clock_linux.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/keyboard_tty.h"
#include "platform/line_system.h"
#include "platform/platform.h"
#include "platform/process_linux.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// While a screen file streams through the console, the sysop's terminal is
// painted this often: often enough to watch, rarely enough that painting
// costs the caller no throughput. A wait paints whatever is left.
constexpr int64_t kPaintEveryMs = 25;

// A local test session has no use without the sysop's terminal.
constexpr int kExitNoTerminal = 1;

// The set-up alive now, for the exit and terminate safety nets.
LinuxPlatform* active = nullptr;
std::terminate_handler previous_terminate = nullptr;

}  // namespace

void ReopenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: the ones below are open.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

LinuxPlatform::LinuxPlatform(int argc, const char* const* argv, TerminalPlan plan, bool local_session) {
  // First, so SIGPIPE is ignored and the wake-up exists before any service
  // can need them; curses keeps these handlers (terminal_curses.cpp).
  InstallSignalHandlers(local_session);

  clock_ = std::make_unique<SystemClock>();
  line_ = std::make_unique<SystemLine>(0, 1);
  keyboard_ = std::make_unique<NoKeyboard>();
  process_ = std::make_unique<SystemProcess>(argc, argv, nullptr, 1);
  // Standard error is left alone when it is the caller's line.
  process_->SetCallerLine([this](int fd) { return line_->RunsOn(fd); });
  InstallAll();
  local_session_ = local_session;
  program_ = argc > 0 ? argv[0] : "door";
  if (plan == TerminalPlan::kNow) TakeTerminal();
  if (plan == TerminalPlan::kBesideLine) SetSysopTerminalChooser([this] { TakeTerminal(); });

  active = this;
  static bool nets_installed = false;
  if (!nets_installed) {
    std::atexit(PutBackOnExit);
    previous_terminate = std::set_terminate(PutBackOnTerminate);
    nets_installed = true;
  }
}

void LinuxPlatform::InstallAll() { InstallServices({line_.get(), keyboard_.get(), clock_.get(), process_.get()}); }

void LinuxPlatform::TakeTerminal() {
  SetSysopTerminalChooser(nullptr);
  if (terminal_ || !isatty(1)) return;
  // A caller on fd 0 or 1, or on another descriptor of the same device, is
  // never given the sysop's console, its keys or its shell.
  if (line_->RunsOn(0) || line_->RunsOn(1)) return;
  std::string why;
  terminal_ = Terminal::Open(LocalTerminalOptions(0, 1), why);
  if (!terminal_) {
    if (why.empty()) return;
    // Said before anything is drawn. A caller on a line is served all the
    // same, with the console headless.
    const size_t slash = program_.rfind('/');
    const std::string name = slash == std::string::npos ? program_ : program_.substr(slash + 1);
    std::fprintf(stderr, "%s: %s; %s\n", name.c_str(), why.c_str(),
                 local_session_ ? "a local session needs the sysop's terminal" : "the console runs headless");
    if (local_session_) std::exit(kExitNoTerminal);
    return;
  }
  keyboard_ = std::make_unique<TtyKeyboard>(terminal_->InputFd(), terminal_->KeyStrings(), terminal_->EraseChar(),
                                            terminal_->GetCharset());
  process_->SetTerminal(terminal_.get(), 1);
  InstallAll();
  // Paint takes a pending resize itself and repaints everything then.
  SetTerminalPainter([this] { Paint(); });
  console().SetWriteHook([this] {
    if (clock_->MonotonicMs() - last_paint_ms_ >= kPaintEveryMs) Paint();
  });
}

LinuxPlatform::~LinuxPlatform() {
  if (terminal_) Paint();
  PutBack();
  console().SetWriteHook(nullptr);
  SetTerminalPainter(nullptr);
  SetSysopTerminalChooser(nullptr);
  InstallServices({});
  active = nullptr;
}

void LinuxPlatform::Paint() {
  terminal_->Paint(console());
  last_paint_ms_ = clock_->MonotonicMs();
}

void LinuxPlatform::PutBack() {
  line_->Release();
  if (terminal_) terminal_->Close();
}

void LinuxPlatform::PutBackOnExit() {
  if (active != nullptr) active->PutBack();
}

void LinuxPlatform::PutBackOnTerminate() {
  if (active != nullptr) active->PutBack();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace platform
