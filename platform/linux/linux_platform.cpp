// Building the real services, installing them, and taking them down.
#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/linux/clock_linux.h"
#include "platform/linux/console_endpoint.h"
#include "platform/linux/keyboard_tty.h"
#include "platform/linux/line_fd.h"
#include "platform/linux/line_system.h"
#include "platform/linux/process_linux.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// While a screen file streams through the console, the sysop's terminal is
// painted this often: often enough to watch, rarely enough that painting
// costs the caller no throughput. A wait paints whatever is left.
constexpr int64_t kPaintEveryMs = 25;

// The set-up alive now, for the exit and terminate safety nets.
LinuxPlatform* active = nullptr;
std::terminate_handler previous_terminate = nullptr;

std::string ProgramName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
  if (plan == TerminalPlan::kNow) TakeTerminal(plan, 0);
  if (plan != TerminalPlan::kNow) SetSysopTerminalChooser([this, plan](int node) { TakeTerminal(plan, node); });

  active = this;
  static bool nets_installed = false;
  if (!nets_installed) {
    std::atexit(PutBackOnExit);
    previous_terminate = std::set_terminate(PutBackOnTerminate);
    nets_installed = true;
  }
}

void LinuxPlatform::InstallAll() {
  Keyboard* keys = endpoint_ ? static_cast<Keyboard*>(endpoint_.get()) : keyboard_.get();
  InstallServices({line_.get(), keys, clock_.get(), process_.get()});
}

void LinuxPlatform::TakeTerminal(TerminalPlan plan, int node) {
  SetSysopTerminalChooser(nullptr);
  if (terminal_ || endpoint_) return;
  // A caller on fd 0 or 1, or on another descriptor of the same device, is
  // never given the sysop's console, its keys or its shell; nor is a
  // terminal the line says is the BBS's.
  if (plan == TerminalPlan::kNone || line_->Headless() || !isatty(1) || line_->RunsOn(0) || line_->RunsOn(1)) {
    ListenForConsole(node);
    return;
  }
  std::string why;
  terminal_ = Terminal::Open(LocalTerminalOptions(0, 1), why);
  if (!terminal_) {
    if (!why.empty()) {
      // Said before anything is drawn. A caller on a line is served all the
      // same, with the console headless.
      std::fprintf(stderr, "%s: %s; %s\n", ProgramName(program_).c_str(), why.c_str(),
                   local_session_ ? "a local session needs the sysop's terminal" : "the console runs headless");
      if (local_session_) std::exit(kLocalSessionWithoutTerminal);
    }
    ListenForConsole(node);
    return;
  }
  keyboard_ = std::make_unique<TtyKeyboard>(terminal_->InputFd(), terminal_->KeyStrings(), terminal_->EraseChar(),
                                            terminal_->GetCharset());
  InstallAll();
  UseTerminal(*terminal_);
}

void LinuxPlatform::ListenForConsole(int node) {
  if (local_session_) return;
  ConsoleEndpoint::Hooks hooks;
  hooks.use_terminal = [this](Terminal& terminal) { UseTerminal(terminal); };
  hooks.stop_terminal = [this] { StopUsingTerminal(); };
  hooks.describe = DescribeSession;
  hooks.is_caller_line = [this](int fd) { return line_->RunsOn(fd); };
  auto endpoint = std::make_unique<ConsoleEndpoint>(std::move(hooks));
  const bool listening = endpoint->Listen(node);
  // Start-up logs them: a place refused is someone's doing or a set-up fault.
  for (const ConsoleTrouble& trouble : endpoint->Troubles()) NoteConsoleTrouble(trouble);
  if (!listening) return;
  endpoint_ = std::move(endpoint);
  process_->SetShellElsewhere([this](const std::string& notice) { return endpoint_->RunShell(notice); });
  InstallAll();
  SetWatchedFds([this] { return endpoint_->WaitFds(); }, [this] { endpoint_->Serve(); });
}

void LinuxPlatform::UseTerminal(Terminal& terminal) {
  in_use_ = &terminal;
  process_->SetTerminal(&terminal, terminal.OutputFd());
  // Paint takes a pending resize itself and repaints everything then.
  SetTerminalPainter([this] { Paint(); });
  console().SetWriteHook([this] {
    if (clock_->MonotonicMs() - last_paint_ms_ >= kPaintEveryMs) Paint();
  });
  Paint();
}

void LinuxPlatform::StopUsingTerminal() {
  in_use_ = nullptr;
  process_->SetTerminal(nullptr, 1);
  SetTerminalPainter(nullptr);
  console().SetWriteHook(nullptr);
}

LinuxPlatform::~LinuxPlatform() {
  if (in_use_) Paint();
  PutBack();
  console().SetWriteHook(nullptr);
  SetTerminalPainter(nullptr);
  SetSysopTerminalChooser(nullptr);
  SetWatchedFds(nullptr, nullptr);
  InstallServices({});
  endpoint_.reset();
  active = nullptr;
}

void LinuxPlatform::Paint() {
  if (in_use_ == nullptr) return;
  // An attach command that has gone gets nothing more drawn.
  if (endpoint_ && !endpoint_->PeerPresent()) return;
  in_use_->Paint(console());
  last_paint_ms_ = clock_->MonotonicMs();
}

void LinuxPlatform::PutBack() {
  process_->HangUpShell();
  // The last message reaches the caller, and the last failure line whoever
  // reads standard error, before anything is let go.
  if (!drained_) {
    drained_ = true;
    line_->Drain();
    LetTheReaderTake(2, 2, process_->DiagnosedAtMs());
  }
  line_->Release();
  if (terminal_) terminal_->Close();
  if (endpoint_) endpoint_->Close("the session has ended");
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
