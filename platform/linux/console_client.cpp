// Finding and asking the doors, and running this terminal as one's console.
#include "platform/linux/console_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include <optional>
#include <tuple>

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
std::unique_ptr<Connection> Greet(FoundSession& found) {
  const int fd = ConnectTo(found.name);
  if (fd < 0) {
    found.standing = FoundSession::Standing::kSilent;
    return nullptr;
  }
  auto connection = std::make_unique<Connection>(fd);
  if (!KernelPeerCredentials(fd, found.peer)) {
    found.standing = FoundSession::Standing::kSilent;
    return nullptr;
  }
  // Before a single byte: anyone can bind a name in the abstract namespace.
  if (!TrustedUser(found.peer.uid, OwnUserId())) {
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

std::string WindowSize(int tty) {
  winsize size{};
  if (ioctl(tty, TIOCGWINSZ, &size) != 0) size = {};
  return attach::EncodeWindowSize(size.ws_row, size.ws_col);
}

// Standard input's terminal, open for reading and writing.
int OpenTerminal() {
  if (!isatty(0)) return -1;
  if ((fcntl(0, F_GETFL) & O_ACCMODE) == O_RDWR) return fcntl(0, F_DUPFD_CLOEXEC, 3);
  const char* path = ttyname(0);
  return path != nullptr ? open(path, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
}

}  // namespace

std::vector<FoundSession> FindSessions(int node, std::string_view base) {
  const uint32_t own = OwnUserId();
  std::vector<std::string> names = ListeningNames(ConsoleUserPrefix(base, own));
  // A door running as root is one this user trusts too.
  if (own != 0) {
    std::vector<std::string> root = ListeningNames(ConsoleUserPrefix(base, 0));
    names.insert(names.end(), root.begin(), root.end());
  }
  std::vector<ConsoleName> wanted;
  for (const std::string& name : names) {
    ConsoleName where;
    if (ParseConsoleName(base, name, where) && (node < 0 || where.node == node)) wanted.push_back(where);
  }
  // By node, this user's before root's, by instance; each name once.
  auto key = [](const ConsoleName& n) { return std::make_tuple(n.node, ~n.uid, n.instance); };
  std::sort(wanted.begin(), wanted.end(), [&](const ConsoleName& a, const ConsoleName& b) { return key(a) < key(b); });
  wanted.erase(std::unique(wanted.begin(), wanted.end(),
                           [&](const ConsoleName& a, const ConsoleName& b) { return key(a) == key(b); }),
               wanted.end());
  std::vector<FoundSession> found(wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) {
    found[i].where = wanted[i];
    found[i].name = ConsoleNameText(base, wanted[i]);
    Greet(found[i]);
  }
  return found;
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
  std::unique_ptr<Connection> door = Greet(again);
  if (again.standing == FoundSession::Standing::kRefused) return {AttachEnd::kRefused, again.refusal};
  if (!door || again.peer.pid != session.peer.pid) {
    return {AttachEnd::kVanished, "the session is no longer there"};
  }

  const TerminalOptions local = LocalTerminalOptions(tty, tty);
  if (local.type.empty() || local.type.size() > 128) {
    return {AttachEnd::kNoTerminal, "TERM is " + std::string(local.type.empty() ? "not set" : "too long") +
                                        ", so this terminal is of no known type"};
  }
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
  if (!door->Send(request) || !SendWithDescriptor(door->fd(), attach::Encode(attach::kAttach), tty)) {
    return {AttachEnd::kVanished, "the session is no longer there"};
  }

  auto put_back = [&](bool door_is_gone) {
    // The door puts the terminal back when it lets go; when it could not,
    // this does what it would have.
    if (door_is_gone) PutTerminalBack(tty, local.type);
    tcsetattr(tty, TCSADRAIN, &saved);
  };
  bool attached = false;
  for (;;) {
    pollfd fds[2] = {{door->fd(), POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    if (poll(fds, wake_pipe[0] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
    AttachedSignals::Drain();
    if (caught_signal != 0) {
      // The door stops drawing the moment this socket closes.
      const int number = caught_signal;
      door.reset();
      put_back(true);
      return {AttachEnd::kKilled, {}, number};
    }
    if (resized.exchange(false)) door->Send(WindowSize(tty));
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const bool open = door->Take();
    while (std::optional<attach::Message> message = door->Next()) {
      switch (message->type) {
        case attach::kAttached: attached = true; break;
        case attach::kRefused: put_back(false); return {AttachEnd::kRefused, message->body};
        case attach::kRunShell:
          RunShellHere(tty, message->body);
          door->Send(WindowSize(tty) + attach::Encode(attach::kShellDone));
          break;
        case attach::kDetached: put_back(false); return {AttachEnd::kDetached, message->body};
        default: break;
      }
    }
    if (!open) break;
  }
  put_back(true);
  if (!attached) return {AttachEnd::kVanished, "the session is no longer there"};
  return {AttachEnd::kDoorGone, "the door went away; the terminal is put back"};
}

}  // namespace platform
