// Finding and asking the doors, and running this terminal as one's console.
#include "platform/linux/console_client.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "platform/linux/process_linux.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// How long a door has to answer a question.
constexpr int kAnswerMs = 2000;

// One connection to a door and what it has sent.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() { CloseDescriptor(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_; }
  bool Send(const std::string& message) { return SendAll(fd_, message, kAnswerMs); }
  // Takes what has arrived; false once the door has closed or sent garbage.
  bool Take() {
    std::string bytes;
    const Received received = ReceiveSome(fd_, bytes, nullptr);
    if (received == Received::kClosed) return false;
    std::vector<attach::Message> messages;
    const bool good = decoder_.Feed(bytes, messages);
    queue_.insert(queue_.end(), messages.begin(), messages.end());
    return good;
  }
  std::optional<attach::Message> Next() {
    if (queue_.empty()) return std::nullopt;
    attach::Message message = std::move(queue_.front());
    queue_.erase(queue_.begin());
    return message;
  }
  // The next message within `timeout_ms`; none when the door closed first.
  std::optional<attach::Message> Await(int timeout_ms) {
    while (queue_.empty()) {
      if (!WaitReadable(fd_, timeout_ms) || !Take()) break;
    }
    return Next();
  }

 private:
  int fd_;
  attach::Decoder decoder_{attach::Sender::kDoor};
  std::vector<attach::Message> queue_;  // a few at most
};

// Connects, checks who listens, and says hello: the standing, and the
// connection when the door answered.
std::unique_ptr<Connection> Greet(const ConsoleDir& dir, FoundSession& found) {
  int error = 0;
  const int fd = ConnectIn(dir, ConsoleSocketName(found.where), error);
  if (fd < 0) {
    if (error == ECONNREFUSED || error == ENOENT) {
      found.standing = FoundSession::Standing::kGone;
    } else if (error == EACCES || error == EPERM) {
      found.standing = FoundSession::Standing::kKernelRefused;
      found.refusal = std::strerror(error);
    } else {
      found.standing = FoundSession::Standing::kSilent;
    }
    return nullptr;
  }
  auto connection = std::make_unique<Connection>(fd);
  if (!KernelPeerCredentials(fd, found.peer)) {
    found.standing = FoundSession::Standing::kSilent;
    return nullptr;
  }
  // Before a single byte: a socket can be handed to another process.
  if (!TrustedUser(found.peer.uid, found.owner)) {
    found.standing = FoundSession::Standing::kForeign;
    return nullptr;
  }
  // A door that refuses this peer says so and closes at once, maybe before
  // the hello is through: its word is read all the same.
  connection->Send(attach::Encode(attach::kHello, attach::kVersion));
  std::optional<attach::Message> reply = connection->Await(kAnswerMs);
  if (reply && reply->type == attach::kSession && attach::DecodeSummary(reply->body, found.summary)) {
    found.standing = FoundSession::Standing::kAnswered;
    return connection;
  }
  if (reply && reply->type == attach::kRefused) {
    found.standing = FoundSession::Standing::kRefused;
    found.refusal = reply->body;
  } else {
    found.standing = FoundSession::Standing::kSilent;
  }
  return nullptr;
}

// --- this terminal while it is attached -----------------------------------

std::atomic<int> caught_signal{0};
std::atomic<bool> resized{false};
int wake_pipe[2] = {-1, -1};

void OnSignal(int number) {
  const int saved = errno;
  if (number == SIGWINCH) {
    resized = true;
  } else {
    caught_signal = number;
  }
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

// What the command does with signals while the door has its terminal: the
// door's raw mode leaves ^C a signal, and it is the door's key, not a reason
// to end; resizes go to the door; an end by signal puts the terminal back.
class AttachedSignals {
 public:
  AttachedSignals() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    for (size_t i = 0; i < std::size(kRows); ++i) {
      struct sigaction action {};
      sigemptyset(&action.sa_mask);
      action.sa_handler = kRows[i].caught ? OnSignal : SIG_IGN;
      sigaction(kRows[i].number, &action, &saved_[i]);
    }
  }
  ~AttachedSignals() {
    for (size_t i = 0; i < std::size(kRows); ++i) sigaction(kRows[i].number, &saved_[i], nullptr);
  }
  AttachedSignals(const AttachedSignals&) = delete;
  AttachedSignals& operator=(const AttachedSignals&) = delete;

  static void Drain() {
    char bytes[64];
    while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
  }

 private:
  struct Row {
    int number;
    bool caught;  // else ignored
  };
  static constexpr Row kRows[] = {
      {SIGWINCH, true}, {SIGTERM, true},  {SIGHUP, true},   {SIGINT, false},
      {SIGQUIT, false}, {SIGTSTP, false}, {SIGTTOU, false}, {SIGPIPE, false},
  };
  struct sigaction saved_[std::size(kRows)]{};
};

// The signals the shell starts with at their defaults.
constexpr int kShellDefaults[] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE};

// The F5 shell, in its own process group in the foreground of this terminal,
// in the node's directory; returns when it has ended.
void RunShellHere(int tty, const std::string& directory) {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    setpgid(0, 0);
    // SIGTTOU is still ignored here, so a background group may take the
    // terminal.
    tcsetpgrp(tty, getpid());
    for (int number : kShellDefaults) signal(number, SIG_DFL);
    if (chdir(directory.c_str()) != 0) {
      const std::string note =
          "(the node's directory " + directory + " cannot be entered: " + std::strerror(errno) + ")\r\n";
      [[maybe_unused]] ssize_t shown = write(tty, note.data(), note.size());
    }
    if (dup2(tty, 0) < 0 || dup2(tty, 1) < 0 || dup2(tty, 2) < 0) _exit(127);
    CloseNonStandardDescriptors();
    execl(shell, shell, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(child, child);
  tcsetpgrp(tty, child);
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(child, &status, WUNTRACED);
    if (got < 0 && errno == EINTR) continue;
    if (got == child && WIFSTOPPED(status)) {
      // A stopped shell cannot be left stopped: the door waits for it.
      tcsetpgrp(tty, child);
      kill(-child, SIGCONT);
      continue;
    }
    break;
  }
  tcsetpgrp(tty, getpgrp());
}

bool TerminalSize(int tty, int& rows, int& cols) {
  winsize size{};
  if (ioctl(tty, TIOCGWINSZ, &size) != 0) size = {};
  rows = size.ws_row;
  cols = size.ws_col;
  return attach::WindowSizeInRange(rows, cols);
}

std::string WindowSize(int tty) {
  int rows = 0, cols = 0;
  TerminalSize(tty, rows, cols);
  return attach::EncodeWindowSize(rows, cols);
}

// Standard input's terminal, open for reading and writing.
int OpenTerminal() {
  if (!isatty(0)) return -1;
  if ((fcntl(0, F_GETFL) & O_ACCMODE) == O_RDWR) return fcntl(0, F_DUPFD_CLOEXEC, 3);
  const char* path = ttyname(0);
  return path != nullptr ? open(path, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
}

void WriteAllTo(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// The pty a door of another user gets instead of this terminal: its far end
// is handed over, this end stays here, and what passes between it and the
// terminal is copied both ways. Closing this end at the detach leaves that
// door a dead device, whatever it kept.
class Relay {
 public:
  ~Relay() { Close(); }

  // The far end starts with this terminal's modes and size.
  bool Open(int tty, const termios& modes, std::string& why) {
    winsize size{};
    ioctl(tty, TIOCGWINSZ, &size);
    termios start = modes;
    if (openpty(&near_, &far_, nullptr, &start, &size) != 0) {
      why = std::string("no pty to relay through: ") + std::strerror(errno);
      return false;
    }
    fcntl(near_, F_SETFD, FD_CLOEXEC);
    fcntl(far_, F_SETFD, FD_CLOEXEC);
    fcntl(near_, F_SETFL, fcntl(near_, F_GETFL) | O_NONBLOCK);
    tty_ = tty;
    return true;
  }
  int Far() const { return far_; }
  int Near() const { return near_; }
  // Once the far end is on its way: the door's copy is the only one.
  void LetFarEndGo() {
    CloseDescriptor(far_);
    far_ = -1;
  }
  void Resize(int tty) {
    winsize size{};
    if (ioctl(tty, TIOCGWINSZ, &size) == 0 && attach::WindowSizeInRange(size.ws_row, size.ws_col)) {
      ioctl(near_, TIOCSWINSZ, &size);
    }
  }
  // What the door drew, onto the terminal; false once the far end is closed.
  bool CopyOut() {
    char bytes[8192];
    for (;;) {
      const ssize_t n = read(near_, bytes, sizeof bytes);
      if (n > 0) {
        WriteAllTo(tty_, bytes, static_cast<size_t>(n));
        continue;
      }
      return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
  }
  // What the sysop typed, to the door. Ctrl-] is not passed on: it detaches
  // here, so letting go never waits on the other user's process. A door that
  // takes no input loses the keys rather than hold this command.
  enum class Typed : uint8_t { kPassed, kDetach, kClosed };
  Typed CopyIn() {
    char bytes[4096];
    const ssize_t n = read(tty_, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Typed::kClosed;
    if (n < 0) return Typed::kPassed;
    const auto size = static_cast<size_t>(n);
    const char* detach = static_cast<const char*>(std::memchr(bytes, 0x1D, size));
    const size_t passed = detach != nullptr ? static_cast<size_t>(detach - bytes) : size;
    if (passed > 0) [[maybe_unused]]
      ssize_t taken = write(near_, bytes, passed);
    return detach != nullptr ? Typed::kDetach : Typed::kPassed;
  }
  // What the door sent just before a word on the socket may still be on its
  // way through the pty: it is taken until the pty has been quiet a while.
  void Settle() {
    for (int waited = 0; waited < kSettleMs;) {
      pollfd p{near_, POLLIN, 0};
      if (poll(&p, 1, kQuietMs) <= 0 || !CopyOut() || (p.revents & POLLIN) == 0) return;
      waited += kQuietMs;
    }
  }
  void Close() {
    CloseDescriptor(far_);
    CloseDescriptor(near_);
    far_ = near_ = -1;
  }

 private:
  static constexpr int kQuietMs = 30;
  static constexpr int kSettleMs = 300;
  int near_ = -1;
  int far_ = -1;
  int tty_ = -1;
};

void MakeRaw(int tty, const termios& saved) {
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(tty, TCSADRAIN, &raw);
}

// Connects to a session again, in its directory checked again.
std::unique_ptr<Connection> Reach(FoundSession& session) {
  std::string why;
  const ConsoleDir dir = OpenConsoleDir(session.directory, session.owner, why);
  if (!dir.valid()) {
    session.standing = FoundSession::Standing::kGone;
    return nullptr;
  }
  return Greet(dir, session);
}

}  // namespace

FoundSessions FindSessions(int node, const ConsolePlaces& places) {
  const uint32_t own = OwnUserId();
  FoundSessions result;
  const std::vector<ConsoleDir> dirs = FindConsoleDirs(places, own, own == 0);
  std::set<std::pair<dev_t, ino_t>> looked_in;
  for (const ConsoleDir& dir : dirs) {
    struct stat st {};
    if (fstat(dir.fd(), &st) == 0) looked_in.insert({st.st_dev, st.st_ino});
    for (const ConsoleName& where : ConsoleSocketsIn(dir)) {
      if (node >= 0 && where.node != node) continue;
      FoundSession found;
      found.directory = dir.path();
      found.owner = dir.owner();
      found.where = where;
      found.name = dir.path() + "/" + ConsoleSocketName(where);
      Greet(dir, found);
      // A name a killed door left behind is no session.
      if (found.standing != FoundSession::Standing::kGone) result.sessions.push_back(std::move(found));
    }
  }
  // Others' sockets are only counted: their directories keep this user out.
  for (const std::string& path : ListeningPaths()) {
    ConsoleName where;
    const size_t slash = path.rfind('/');
    if (!InConsolePlace(places, path) || !ParseConsoleSocketName(std::string_view(path).substr(slash + 1), where) ||
        (node >= 0 && where.node != node)) {
      continue;
    }
    struct stat st {};
    if (stat(path.substr(0, slash).c_str(), &st) == 0 && looked_in.contains({st.st_dev, st.st_ino})) continue;
    ++result.elsewhere;
  }
  auto key = [own](const FoundSession& s) {
    return std::make_tuple(s.where.node, s.owner != own, s.owner, s.where.instance, s.directory);
  };
  std::stable_sort(result.sessions.begin(), result.sessions.end(),
                   [&](const FoundSession& a, const FoundSession& b) { return key(a) < key(b); });
  return result;
}

AttachOutcome AttachTerminal(const FoundSession& session) {
  const int tty = OpenTerminal();
  if (tty < 0) return {AttachEnd::kNoTerminal, "standard input is not a terminal"};
  struct TtyGuard {
    int fd;
    ~TtyGuard() { close(fd); }
  } tty_guard{tty};
  termios saved{};
  if (tcgetattr(tty, &saved) != 0) return {AttachEnd::kNoTerminal, "standard input is not a terminal"};

  FoundSession again = session;
  std::unique_ptr<Connection> door = Reach(again);
  if (again.standing == FoundSession::Standing::kRefused) return {AttachEnd::kRefused, again.refusal};
  if (again.standing == FoundSession::Standing::kKernelRefused) {
    return {AttachEnd::kKernelRefused, "refused by the kernel: " + again.refusal};
  }
  if (!door || again.peer.pid != session.peer.pid) return {AttachEnd::kVanished, "the session is gone"};

  const TerminalOptions local = LocalTerminalOptions(tty, tty);
  if (local.type.empty() || local.type.size() > 128) {
    return {AttachEnd::kNoTerminal, "TERM is " + std::string(local.type.empty() ? "not set" : "too long") +
                                        ", so this terminal is of no known type"};
  }
  int rows = 0, cols = 0;
  if (!TerminalSize(tty, rows, cols)) {
    return {AttachEnd::kNoTerminal, "this terminal's " + attach::WindowSizeRefusal(rows, cols)};
  }
  // This terminal goes only to a process of this same user.
  Relay relay;
  const bool relayed = again.peer.uid != OwnUserId();
  std::string why;
  if (relayed && !relay.Open(tty, saved, why)) return {AttachEnd::kNoTerminal, why};
  const int handed = relayed ? relay.Far() : tty;

  AttachedSignals signals;
  resized = false;
  caught_signal = 0;
  std::string request = attach::Encode(attach::kTermType, local.type);
  // Paths past the bound are not paths the door could use.
  if (local.terminfo && local.terminfo->size() <= attach::kMaxBody) {
    request += attach::Encode(attach::kTerminfo, *local.terminfo);
  }
  if (local.terminfo_dirs && local.terminfo_dirs->size() <= attach::kMaxBody) {
    request += attach::Encode(attach::kTerminfoDirs, *local.terminfo_dirs);
  }
  request += attach::Encode(attach::kCodeset, LocalCodeset());
  request += WindowSize(tty);
  if (!door->Send(request) || !SendWithDescriptor(door->fd(), attach::Encode(attach::kAttach), handed)) {
    return {AttachEnd::kVanished, "the session is gone"};
  }
  if (relayed) {
    relay.LetFarEndGo();
    MakeRaw(tty, saved);
  }

  auto put_back = [&](bool door_is_gone) {
    // The door puts the terminal back when it lets go; when it could not,
    // or did so on the relay's pty, this does what it would have.
    if (relayed) {
      relay.Settle();
      relay.Close();
    }
    if (door_is_gone || relayed) PutTerminalBack(tty, local.type);
    tcsetattr(tty, TCSADRAIN, &saved);
  };
  bool attached = false;
  for (;;) {
    pollfd fds[4] = {{door->fd(), POLLIN, 0}, {wake_pipe[0], POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    if (relayed) {
      fds[2].fd = relay.Near();
      fds[3].fd = tty;
    }
    if (poll(fds, 4, -1) < 0 && errno != EINTR) break;
    AttachedSignals::Drain();
    if (caught_signal != 0) {
      // The door stops drawing the moment this socket closes.
      const int number = caught_signal;
      door.reset();
      put_back(true);
      return {AttachEnd::kKilled, {}, number};
    }
    if (resized.exchange(false) && TerminalSize(tty, rows, cols)) {
      if (relayed) relay.Resize(tty);
      door->Send(WindowSize(tty));
    }
    if (relayed && fds[2].revents != 0) relay.CopyOut();
    if (relayed && fds[3].revents != 0) {
      const Relay::Typed typed = relay.CopyIn();
      if (typed != Relay::Typed::kPassed) {
        door.reset();
        put_back(false);
        if (typed == Relay::Typed::kClosed) return {AttachEnd::kKilled, {}, SIGHUP};
        return {AttachEnd::kDetached, "detached"};
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const bool open = door->Take();
    while (std::optional<attach::Message> message = door->Next()) {
      switch (message->type) {
        case attach::kAttached: attached = true; break;
        case attach::kRefused: put_back(false); return {AttachEnd::kRefused, message->body};
        case attach::kRunShell:
          if (relayed) {
            // The shell runs on this terminal itself, never on the pty.
            relay.Settle();
            tcsetattr(tty, TCSADRAIN, &saved);
          }
          RunShellHere(tty, message->body);
          if (relayed) MakeRaw(tty, saved);
          door->Send(WindowSize(tty) + attach::Encode(attach::kShellDone));
          break;
        case attach::kDetached: put_back(false); return {AttachEnd::kDetached, message->body};
        default: break;
      }
    }
    if (!open) break;
  }
  put_back(true);
  if (!attached) return {AttachEnd::kVanished, "the session is gone"};
  return {AttachEnd::kDoorGone, "the door went away; the terminal is put back"};
}

}  // namespace platform
