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

LinuxPlatform::LinuxPlatform(int argc, const char* const* argv, bool use_terminal, bool local_session) {
  // First, so SIGPIPE is ignored and the wake-up exists before any service
  // can need them; curses keeps these handlers (terminal_curses.cpp).
  InstallSignalHandlers(local_session);

  clock_ = std::make_unique<SystemClock>();
  line_ = std::make_unique<SystemLine>(0, 1);
  if (use_terminal && isatty(1)) {
    std::string why;
    terminal_ = Terminal::Open(LocalTerminalOptions(0, 1), why);
    if (!terminal_ && !why.empty()) {
      // Said before anything is drawn or opened. A serial-line caller is
      // served all the same, with the console headless.
      const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
      const char* name = argc > 0 ? (slash != nullptr ? slash + 1 : argv[0]) : "door";
      std::fprintf(stderr, "%s: %s; %s\n", name, why.c_str(),
                   local_session ? "a local session needs the sysop's terminal" : "the console runs headless");
      if (local_session) std::exit(kExitNoTerminal);
    }
  }
  if (terminal_) {
    keyboard_ = std::make_unique<TtyKeyboard>(terminal_->InputFd(), terminal_->KeyStrings(), terminal_->EraseChar(),
                                              terminal_->GetCharset());
  } else {
    keyboard_ = std::make_unique<NoKeyboard>();
  }
  process_ = std::make_unique<SystemProcess>(argc, argv, terminal_.get(), 1);
  InstallServices({line_.get(), keyboard_.get(), clock_.get(), process_.get()});

  if (terminal_) {
    // Paint takes a pending resize itself and repaints everything then.
    SetTerminalPainter([this] { Paint(); });
    console().SetWriteHook([this] {
      if (clock_->MonotonicMs() - last_paint_ms_ >= kPaintEveryMs) Paint();
    });
  }

  active = this;
  static bool nets_installed = false;
  if (!nets_installed) {
    std::atexit(PutBackOnExit);
    previous_terminate = std::set_terminate(PutBackOnTerminate);
    nets_installed = true;
  }
}

LinuxPlatform::~LinuxPlatform() {
  if (terminal_) Paint();
  PutBack();
  console().SetWriteHook(nullptr);
  SetTerminalPainter(nullptr);
  InstallServices({});
  active = nullptr;
}

void LinuxPlatform::Paint() {
  terminal_->Paint(console());
  last_paint_ms_ = clock_->MonotonicMs();
}

void LinuxPlatform::PutBack() {
  line_->Close();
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
