// The command tail, getenv, and the shell: fork and exec on the sysop's
// terminal, the door waiting with ^C and ^\ ignored.
#include "platform/process_linux.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/failure.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// Signals the door sets aside while the shell runs, then puts back.
constexpr int kHeldSignals[] = {SIGINT, SIGQUIT};

// Ignored dispositions survive exec; the shell starts with the defaults.
constexpr int kChildDefaults[] = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ};

[[noreturn]] void ExecShell(int in_fd, int out_fd) {
  for (int signal_number : kChildDefaults) signal(signal_number, SIG_DFL);
  if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(out_fd, 2) < 0) _exit(127);
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  execl(shell, shell, static_cast<char*>(nullptr));
  _exit(127);
}

// The shell's terminal, taken from the door and handed back on every way out.
class ShellSession {
 public:
  explicit ShellSession(Terminal& terminal) : terminal_(terminal) {
    terminal_.Suspend();
    for (size_t i = 0; i < std::size(kHeldSignals); ++i) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(kHeldSignals[i], &ignore, &held_[i]);
    }
  }
  ~ShellSession() {
    for (size_t i = 0; i < std::size(kHeldSignals); ++i) sigaction(kHeldSignals[i], &held_[i], nullptr);
    terminal_.Resume();
  }
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

 private:
  Terminal& terminal_;
  struct sigaction held_[std::size(kHeldSignals)] {};
};

}  // namespace

SystemProcess::SystemProcess(int argc, const char* const* argv, Terminal* terminal, int terminal_out_fd)
    : terminal_(terminal), terminal_out_fd_(terminal_out_fd) {
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
}

std::string SystemProcess::CommandTail() { return JoinCommandTail(args_); }

std::string SystemProcess::GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

bool SystemProcess::RunShell(const std::string& notice) {
  if (terminal_ == nullptr) return false;
  ShellSession session(*terminal_);
  const std::string line = notice + "\r\n";
  [[maybe_unused]] ssize_t shown = write(terminal_out_fd_, line.data(), line.size());
  pid_t child = fork();
  if (child < 0) FailFromErrno(errno);
  if (child == 0) ExecShell(terminal_->InputFd(), terminal_out_fd_);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) FailFromErrno(errno);
  }
  return true;
}

}  // namespace platform
