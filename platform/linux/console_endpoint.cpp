// The door's side of the console socket: peers admitted by their
// credentials, their requests decoded and answered, the one attached
// terminal run and put back, and the shell handed to the attach command.
#include "platform/linux/console_endpoint.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/console.h"
#include "platform/linux/keyboard_tty.h"
#include "platform/linux/line_fd.h"
#include "platform/linux/process_linux.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// Peers that have connected and not yet attached or gone; a silent one
// holds its place this long at most.
constexpr size_t kMaxPending = 4;
constexpr int64_t kPeerPatienceMs = 10'000;
// An answer the peer does not take this quickly is dropped with the peer.
constexpr int kSendTimeoutMs = 500;
// How to let go, in the attached terminal's status lines: the help bar's
// fixed texts leave it no room.
constexpr const char* kDetachHint = "Ctrl-]=Detach";

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string WorkingDirectory() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string("/");
}

}  // namespace

struct ConsoleEndpoint::Peer {
  int fd = -1;
  PeerCredentials who;
  attach::Decoder decoder{attach::Sender::kAttachCommand};
  std::vector<int> passed;  // descriptors that came and are not taken yet
  bool greeted = false;
  std::string type;
  std::optional<std::string> terminfo;
  std::optional<std::string> terminfo_dirs;
  std::string codeset;
  int rows = 0;
  int cols = 0;
  int64_t deadline_ms = 0;

  explicit Peer(int peer_fd) : fd(peer_fd), deadline_ms(NowMs() + kPeerPatienceMs) {}
  ~Peer() {
    for (int passed_fd : passed) CloseDescriptor(passed_fd);
    CloseDescriptor(fd);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool Send(const std::string& message) { return SendAll(fd, message, kSendTimeoutMs); }
};

ConsoleEndpoint::ConsoleEndpoint(Hooks hooks) : hooks_(std::move(hooks)) {}

ConsoleEndpoint::~ConsoleEndpoint() { Close("the session has ended"); }

bool ConsoleEndpoint::Listen(int node) {
  if (listener_ >= 0) return true;
  troubles_.clear();
  const std::string nobody = "; nobody can attach to node " + std::to_string(node);
  dir_ = TakeConsoleDir(hooks_.places, OwnUserId(), troubles_);
  if (!dir_.valid()) {
    if (troubles_.empty()) troubles_.push_back({"", "there is no place for the console"});
    troubles_.back().why += nobody;
    return false;
  }
  std::string why;
  listener_ = ListenIn(dir_, node, instance_, inode_, why);
  if (listener_ < 0) {
    troubles_.push_back({dir_.path(), why + nobody});
    dir_ = {};
    return false;
  }
  node_ = node;
  name_ = dir_.path() + "/" + ConsoleSocketName({node, instance_});
  UpdateWaitFds();
  return true;
}

void ConsoleEndpoint::Close(const std::string& why) {
  Detach(why);
  pending_.clear();
  if (listener_ >= 0) RemoveSocketName(dir_, {node_, instance_}, inode_);
  CloseDescriptor(listener_);
  listener_ = -1;
  UpdateWaitFds();
}

void ConsoleEndpoint::UpdateWaitFds() {
  wait_count_ = 0;
  auto add = [this](int fd) {
    if (fd >= 0 && wait_count_ < wait_fds_.size()) wait_fds_[wait_count_++] = fd;
  };
  add(listener_);
  for (const auto& peer : pending_) add(peer->fd);
  if (sysop_) add(sysop_->fd);
}

void ConsoleEndpoint::Serve() {
  std::array<pollfd, 8> fds{};
  const size_t count = wait_count_;
  for (size_t i = 0; i < count; ++i) fds[i] = {wait_fds_[i], POLLIN, 0};
  if (poll(fds.data(), count, 0) <= 0) return;
  auto ready = [&](int fd) {
    for (size_t i = 0; i < count; ++i) {
      if (fds[i].fd == fd) return fds[i].revents != 0;
    }
    return false;
  };
  if (sysop_ && ready(sysop_->fd)) ServeSysop();
  for (size_t i = 0; i < pending_.size();) {
    if (ready(pending_[i]->fd) && !ServePending(*pending_[i])) {
      pending_.erase(pending_.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (listener_ >= 0 && ready(listener_)) {
    // A few at a time, so a flood of connections cannot hold the door.
    for (size_t n = 0; n <= kMaxPending; ++n) {
      const int fd = AcceptPeer(listener_);
      if (fd < 0) break;
      Admit(fd);
    }
  }
  UpdateWaitFds();
}

void ConsoleEndpoint::DropExpired() {
  const int64_t now = NowMs();
  std::erase_if(pending_, [now](const std::unique_ptr<Peer>& peer) { return now >= peer->deadline_ms; });
}

void ConsoleEndpoint::Admit(int fd) {
  auto peer = std::make_unique<Peer>(fd);
  if (!hooks_.peer_credentials || !hooks_.peer_credentials(fd, peer->who)) return;
  if (!TrustedUser(peer->who.uid, hooks_.uid)) {
    Refuse(*peer, "the console of node " + std::to_string(node_) + " is open only to user " +
                      std::to_string(hooks_.uid) + " and root, not to user " + std::to_string(peer->who.uid));
    return;
  }
  DropExpired();
  if (pending_.size() >= kMaxPending) {
    Refuse(*peer, "the console of node " + std::to_string(node_) + " is busy; try again");
    return;
  }
  pending_.push_back(std::move(peer));
}

void ConsoleEndpoint::Refuse(Peer& peer, const std::string& why) { peer.Send(attach::Encode(attach::kRefused, why)); }

std::string ConsoleEndpoint::Summary() {
  attach::SessionSummary summary = hooks_.describe ? hooks_.describe() : attach::SessionSummary{};
  summary.node = node_;
  summary.instance = instance_;
  summary.pid = static_cast<int>(getpid());
  summary.attached = Attached();
  return attach::EncodeSummary(summary);
}

bool ConsoleEndpoint::ServePending(Peer& peer) {
  std::string bytes;
  if (ReceiveSome(peer.fd, bytes, &peer.passed) == Received::kClosed) return false;
  if (peer.passed.size() > 1) {
    Refuse(peer, "one terminal at a time");
    return false;
  }
  std::vector<attach::Message> messages;
  const bool good = peer.decoder.Feed(bytes, messages);
  for (const attach::Message& message : messages) {
    if (!Take(peer, message)) return false;
  }
  if (!good) {
    Refuse(peer, "the door did not understand the request");
    return false;
  }
  peer.deadline_ms = NowMs() + kPeerPatienceMs;
  return true;
}

bool ConsoleEndpoint::Take(Peer& peer, const attach::Message& message) {
  if (message.type == attach::kHello) {
    if (message.body != attach::kVersion) {
      Refuse(peer, "the attach command speaks another version of the console protocol");
      return false;
    }
    peer.greeted = true;
    return peer.Send(Summary());
  }
  if (!peer.greeted) {
    Refuse(peer, "the door did not understand the request");
    return false;
  }
  switch (message.type) {
    case attach::kTermType: peer.type = message.body; return true;
    case attach::kTerminfo: peer.terminfo = message.body; return true;
    case attach::kTerminfoDirs: peer.terminfo_dirs = message.body; return true;
    case attach::kCodeset: peer.codeset = message.body; return true;
    case attach::kWindowSize:
      if (!attach::DecodeWindowSize(message.body, peer.rows, peer.cols)) return false;
      // Refused here, before curses is given a size it cannot draw.
      if (!attach::WindowSizeInRange(peer.rows, peer.cols)) {
        Refuse(peer, attach::WindowSizeRefusal(peer.rows, peer.cols));
        return false;
      }
      return true;
    case attach::kAttach: return TryAttach(peer);
    default: break;
  }
  Refuse(peer, "the door did not understand the request");
  return false;
}

bool ConsoleEndpoint::TryAttach(Peer& peer) {
  if (Attached()) {
    Refuse(peer, "node " + std::to_string(node_) + " already has a sysop attached (process " +
                     std::to_string(sysop_->who.pid) + ")");
    return false;
  }
  if (peer.passed.size() != 1 || peer.type.empty()) {
    Refuse(peer, "the attach request came without a terminal or its type");
    return false;
  }
  const int fd = peer.passed.front();
  if (hooks_.is_caller_line && hooks_.is_caller_line(fd)) {
    Refuse(peer, "that terminal is the caller's line");
    return false;
  }
  console().Release();
  TerminalOptions options;
  options.in_fd = options.out_fd = fd;
  options.type = peer.type;
  options.charset = CharsetOfCodeset(peer.codeset);
  options.terminfo = peer.terminfo;
  options.terminfo_dirs = peer.terminfo_dirs;
  options.rows = peer.rows;
  options.cols = peer.cols;
  options.resizes_by_signal = false;
  std::string why;
  std::unique_ptr<Terminal> terminal = Terminal::Open(options, why);
  if (!terminal) {
    Refuse(peer, why.empty() ? "what was handed over is not a terminal" : why);
    return false;
  }
  peer.passed.clear();
  terminal_fd_ = fd;
  terminal_ = std::move(terminal);
  keys_ = std::make_unique<TtyKeyboard>(fd, terminal_->KeyStrings(), terminal_->EraseChar(), terminal_->GetCharset());
  peer_gone_ = false;
  let_go_pending_ = false;
  // Moved out of pending_ by the caller's erase: the peer lives on here.
  auto it = std::find_if(pending_.begin(), pending_.end(), [&peer](const auto& p) { return p.get() == &peer; });
  sysop_ = std::move(*it);
  sysop_->Send(attach::Encode(attach::kAttached));
  terminal_->SetHint(kDetachHint);
  if (hooks_.use_terminal) hooks_.use_terminal(*terminal_);
  return false;
}

void ConsoleEndpoint::ServeSysop() {
  std::string bytes;
  std::vector<int> passed;
  const Received received = ReceiveSome(sysop_->fd, bytes, &passed);
  for (int fd : passed) CloseDescriptor(fd);
  if (received == Received::kClosed) {
    peer_gone_ = true;
    Detach("the attach command has gone");
    return;
  }
  std::vector<attach::Message> messages;
  const bool good = sysop_->decoder.Feed(bytes, messages);
  for (const attach::Message& message : messages) {
    int rows = 0, cols = 0;
    if (message.type == attach::kWindowSize && attach::DecodeWindowSize(message.body, rows, cols)) {
      if (!attach::WindowSizeInRange(rows, cols)) {
        Detach(attach::WindowSizeRefusal(rows, cols));
        return;
      }
      terminal_->Resize(rows, cols);
    } else if (message.type == attach::kShellDone && (in_shell_ || shell_left_running_)) {
      shell_done_ = true;
    } else {
      Detach("the door did not understand the attach command");
      return;
    }
  }
  if (!good) Detach("the door did not understand the attach command");
}

bool ConsoleEndpoint::PeerPresent() {
  if (!sysop_ || peer_gone_) return false;
  if (PeerHungUp(sysop_->fd)) peer_gone_ = true;
  return !peer_gone_;
}

void ConsoleEndpoint::Detach(const std::string& why) {
  if (!terminal_) return;
  if (hooks_.stop_terminal) hooks_.stop_terminal();
  keys_.reset();
  terminal_->Close();
  terminal_.reset();
  CloseDescriptor(terminal_fd_);
  terminal_fd_ = -1;
  // Last, once the terminal is back as it was: the attach command exits on it.
  if (!peer_gone_) sysop_->Send(attach::Encode(attach::kDetached, why));
  sysop_.reset();
  peer_gone_ = false;
  // Whatever the sysop was doing with the caller (a chat) ends with it.
  let_go_pending_ = true;
  UpdateWaitFds();
}

bool ConsoleEndpoint::RunShell(const std::string& notice) {
  if (!terminal_) return false;
  terminal_->Suspend();
  const std::string line = notice + "\r\n";
  [[maybe_unused]] ssize_t shown = write(terminal_fd_, line.data(), line.size());
  if (!sysop_->Send(attach::Encode(attach::kRunShell, WorkingDirectory()))) {
    peer_gone_ = PeerHungUp(sysop_->fd);
    Detach("the attach command does not answer");
    return true;
  }
  in_shell_ = true;
  shell_done_ = false;
  // As for a local shell the door waits: here for the attach command's
  // word, still answering whoever else asks, and ending the session at once
  // when it must. The command's shell goes on then; the detach at the
  // session's end reaches the command when that shell exits.
  bool ending = false;
  while (terminal_ && !shell_done_) {
    if (SessionMustEnd()) {
      ending = true;
      break;
    }
    std::array<pollfd, 8 + 2> fds{};
    nfds_t count = 0;
    for (size_t i = 0; i < wait_count_; ++i) fds[count++] = {wait_fds_[i], POLLIN, 0};
    const int timeout_ms = WatchForSessionEnd(fds.data(), count);
    if (poll(fds.data(), count, timeout_ms) < 0 && errno != EINTR) break;
    DrainWake();
    Serve();
  }
  in_shell_ = false;
  shell_left_running_ = ending;
  if (terminal_ && !ending) terminal_->Resume();
  return true;
}

std::string ConsoleEndpoint::ReadKey() {
  if (!keys_) return std::exchange(let_go_pending_, false) ? LetGoKey() : std::string();
  // A screen file asks for a key at every piece: the sysop's terminal is
  // looked at once a millisecond then, and at once after a wait.
  const int64_t now_ms = MonotonicMs();
  if (found_no_key_ && now_ms == found_no_key_ms_) return {};
  std::string key = keys_->ReadKey();
  found_no_key_ = key.empty();
  found_no_key_ms_ = now_ms;
  if (key.size() == 1 && key[0] == kDetachKey) {
    Detach("detached");
    return ReadKey();
  }
  if (key.empty() && keys_->PollFd() < 0) {
    Detach("the sysop's terminal has closed");
    return ReadKey();
  }
  return key;
}

int ConsoleEndpoint::PollFd() const { return keys_ ? keys_->PollFd() : -1; }

void ConsoleEndpoint::WillWait() { found_no_key_ = false; }

}  // namespace platform
