// The command tail, getenv, and the shell: fork and exec on the sysop's
// terminal, in a process group of its own in the terminal's foreground, the
// door waiting with ^C and ^\ ignored, and still watching for what ends the
// session meanwhile.
#include "platform/linux/process_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>

#include "platform/failure.h"
#include "platform/line.h"
#include "platform/linux/line_fd.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// Signals the door sets aside while the shell runs, then puts back.
constexpr int kHeldSignals[] = {SIGINT, SIGQUIT};

// Ignored dispositions survive exec; the shell starts with the defaults.
constexpr int kChildDefaults[] = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU};

// Makes `group` the terminal's foreground: from a background group too,
// which tcsetpgrp would otherwise stop. Nothing when the terminal is not this
// process's controlling terminal.
void HandTerminal(int tty, pid_t group) {
  if (group <= 0) return;
  sigset_t ttou;
  sigset_t saved;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &saved);
  tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

[[noreturn]] void ExecShell(int in_fd, int out_fd) {
  // Job control for the sysop: the shell's group is the terminal's, so ^C
  // and ^Z reach the shell and its jobs, never the door.
  setpgid(0, 0);
  HandTerminal(in_fd, getpid());
  for (int signal_number : kChildDefaults) signal(signal_number, SIG_DFL);
  if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(out_fd, 2) < 0) _exit(127);
  CloseNonStandardDescriptors();
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  execl(shell, shell, static_cast<char*>(nullptr));
  _exit(127);
}

// The shell's terminal, taken from the door and handed back on every way
// out, unless the session ends while the shell still has it.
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
    if (!left_to_shell_) terminal_.Resume();
  }
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  // Nothing more is drawn: the shell keeps the terminal to the end.
  void LeaveToShell() { left_to_shell_ = true; }

 private:
  Terminal& terminal_;
  struct sigaction held_[std::size(kHeldSignals)]{};
  bool left_to_shell_ = false;
};

// Waits for the shell to end: true once it has, false when the session must
// end first.
bool WaitForShell(pid_t child, int tty) {
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (got == child && WIFSTOPPED(status)) {
      // A stopped shell cannot be left stopped: the door waits for it.
      HandTerminal(tty, child);
      kill(-child, SIGCONT);
      continue;
    }
    if (got == child || (got < 0 && errno != EINTR)) return true;
    if (SessionMustEnd()) return false;
    // SIGCHLD wakes the poll when the shell ends or stops.
    pollfd fds[2];
    nfds_t count = 0;
    const int timeout_ms = WatchForSessionEnd(fds, count);
    if (poll(fds, count, timeout_ms) < 0 && errno != EINTR) FailFromErrno(errno);
    DrainWake();
  }
}

// What each descriptor open at the start was.
struct StartingDescriptor {
  DescriptorKind kind;
  dev_t device;  // st_rdev of a device, else st_dev
  ino_t inode;   // 0 for a device
};
std::map<int, StartingDescriptor> starting_descriptors;
bool noted = false;

// A TCP connection the peer reset is no longer connected either, but it
// was: a caller who hung up before the door started, not a set-up mistake.
bool HadAPeer(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && size >= sizeof info && info.tcpi_segs_in > 0;
}

DescriptorKind SocketKind(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return DescriptorKind::kOther;
  if (type != SOCK_STREAM) return DescriptorKind::kDatagramSocket;
  int listening = 0;
  size = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0)
    return DescriptorKind::kListeningSocket;
  sockaddr_storage peer{};
  socklen_t peer_size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0 || errno != ENOTCONN || HadAPeer(fd))
    return DescriptorKind::kSocket;
  return DescriptorKind::kUnconnectedSocket;
}

DescriptorKind KindOf(int fd, const struct stat& st) {
  if (S_ISSOCK(st.st_mode)) return SocketKind(fd);
  if (S_ISFIFO(st.st_mode)) return DescriptorKind::kPipe;
  if (S_ISREG(st.st_mode)) return DescriptorKind::kRegularFile;
  if (S_ISCHR(st.st_mode)) return isatty(fd) ? DescriptorKind::kTerminal : DescriptorKind::kOtherDevice;
  return DescriptorKind::kOther;
}

void Note(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  const bool device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
  starting_descriptors[fd] = {KindOf(fd, st), device ? st.st_rdev : st.st_dev, device ? 0 : st.st_ino};
}

}  // namespace

DescriptorKind KindOfDescriptor(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? KindOf(fd, st) : DescriptorKind::kClosed;
}

void NoteStartingDescriptors() {
  noted = true;
  starting_descriptors.clear();
  // The directory's own descriptor is the lowest one free: it was not open
  // before, and is left out.
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (const dirent* entry = readdir(d)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != own) Note(fd);
    }
    closedir(d);
    return;
  }
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) Note(fd);
  }
}

DescriptorKind SystemProcess::StartingDescriptor(int fd) {
  if (!noted) NoteStartingDescriptors();
  auto it = starting_descriptors.find(fd);
  return it == starting_descriptors.end() ? DescriptorKind::kClosed : it->second.kind;
}

bool SystemProcess::SameStartingDescriptor(int fd_a, int fd_b) {
  if (!noted) NoteStartingDescriptors();
  auto a = starting_descriptors.find(fd_a);
  auto b = starting_descriptors.find(fd_b);
  if (a == starting_descriptors.end() || b == starting_descriptors.end()) return false;
  return a->second.kind == b->second.kind && a->second.device == b->second.device && a->second.inode == b->second.inode;
}

SystemProcess::SystemProcess(int argc, const char* const* argv, Terminal* terminal, int terminal_out_fd)
    : terminal_(terminal), terminal_out_fd_(terminal_out_fd) {
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
}

std::string SystemProcess::GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

namespace {

// True when any of it was written.
bool WriteBytes(int fd, const std::string& text) {
  const char* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t put = write(fd, next, left);
    if (put < 0 && errno == EINTR) continue;
    // Nobody to tell: the log line stands on its own.
    if (put <= 0) break;
    next += put;
    left -= static_cast<size_t>(put);
  }
  return left < text.size();
}

bool WriteLine(int fd, const std::string& line) { return WriteBytes(fd, line + "\n"); }

}  // namespace

void SystemProcess::Diagnose(const std::string& line) {
  if (is_caller_line_ && is_caller_line_(2)) return;
  if (WriteLine(2, line)) diagnosed_at_ms_ = MonotonicMs();
}

void SystemProcess::WriteStandardError(const std::string& bytes) {
  // The reader gets its time to take them, as a failure line's.
  if (WriteBytes(2, bytes)) diagnosed_at_ms_ = MonotonicMs();
}

void SystemProcess::Say(const std::string& line) { WriteLine(1, line); }

void CloseNonStandardDescriptors() {
  if (close_range(3, ~0U, 0) == 0) return;
  // A kernel before close_range.
  rlimit limit{};
  rlim_t most = 65536;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) most = limit.rlim_cur;
  for (rlim_t fd = 3; fd < most; ++fd) close(static_cast<int>(fd));
}

bool SessionMustEnd() {
  if (TerminateRequested() || HangupPending()) return true;
  Line& caller = line();
  return caller.IsOpen() && caller.CarrierLost();
}

int WatchForSessionEnd(pollfd* fds, nfds_t& count) {
  if (SignalWakeFd() >= 0) fds[count++] = {SignalWakeFd(), POLLIN, 0};
  Line& caller = line();
  if (!caller.IsOpen()) return -1;
  caller.WillWait();
  // Not POLLIN: what the caller types waits for after the shell, and would
  // wake this poll for as long as it waits.
  if (caller.PollFd() >= 0) fds[count++] = {caller.PollFd(), POLLRDHUP, 0};
  return caller.CarrierWatchMs();
}

bool SystemProcess::RunShell(const std::string& notice) {
  if (terminal_ == nullptr) return false;
  if (shell_elsewhere_) return shell_elsewhere_(notice);
  ShellSession session(*terminal_);
  const std::string line = notice + "\r\n";
  [[maybe_unused]] ssize_t shown = write(terminal_out_fd_, line.data(), line.size());
  const int tty = terminal_->InputFd();
  const pid_t foreground = tcgetpgrp(tty);
  pid_t child = fork();
  if (child < 0) FailFromErrno(errno);
  if (child == 0) ExecShell(tty, terminal_out_fd_);
  setpgid(child, child);
  HandTerminal(tty, child);
  if (WaitForShell(child, tty)) {
    HandTerminal(tty, foreground);
    return true;
  }
  // The session ends now; the shell goes on until the write-back is done.
  session.LeaveToShell();
  left_shell_ = child;
  shell_tty_ = tty;
  shell_foreground_ = foreground;
  return true;
}

void SystemProcess::HangUpShell() {
  if (left_shell_ <= 0) return;
  // As the kernel hangs up a terminal's group: SIGCONT lets a stopped one go.
  kill(-left_shell_, SIGHUP);
  kill(-left_shell_, SIGCONT);
  HandTerminal(shell_tty_, shell_foreground_);
  left_shell_ = 0;
}

}  // namespace platform
