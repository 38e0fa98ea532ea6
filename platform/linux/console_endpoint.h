// The console endpoint of a session that has no sysop terminal of its own.
// The door listens on its node's name in its console directory
// (console_dir.h, console_socket.h); a peer of its own
// user or root may ask what the session is, and hand over its terminal
// (attach_protocol.h), which then runs as the sysop's terminal through the
// same code as a local one until Ctrl-], the end of the attach command or of
// the terminal. The endpoint is the session's keyboard too: the attached
// terminal's keys, with Ctrl-] kept for itself, and once after each detach
// the key that says the terminal has let go (kLetGoKey). It never touches the
// caller's line, and it costs nothing while nobody is attached: its
// descriptors only wake a wait when a peer comes (platform.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/attach_protocol.h"
#include "platform/keyboard.h"
#include "platform/linux/console_socket.h"

namespace platform {

class Terminal;
class TtyKeyboard;

// The key that detaches an attached terminal: Ctrl-].
constexpr char kDetachKey = 0x1D;
// What the keyboard gives once after a detach, whatever its cause.
inline std::string LetGoKey() { return ExtendedKey(scan::kLetGo); }

class ConsoleEndpoint : public Keyboard {
 public:
  // How the endpoint meets the rest of the door and the machine.
  struct Hooks {
    // Runs an attached terminal as the sysop's terminal, and stops.
    std::function<void(Terminal& terminal)> use_terminal;
    std::function<void()> stop_terminal;
    // The session as the door describes it.
    std::function<attach::SessionSummary()> describe;
    // True for a descriptor that is the caller's line or its device.
    std::function<bool(int fd)> is_caller_line;
    // Who a connected peer is: the kernel's answer, or a test's.
    std::function<bool(int fd, PeerCredentials& peer)> peer_credentials = KernelPeerCredentials;
    // Where the directory may be; it is always this process's user's.
    ConsolePlaces places = ConsolePlaces::FromEnvironment();
    // Whose console it is: the peers let in are this user and root.
    uint32_t uid = OwnUserId();
  };

  explicit ConsoleEndpoint(Hooks hooks);
  // Detaches ("the session has ended") and stops listening.
  ~ConsoleEndpoint() override;
  ConsoleEndpoint(const ConsoleEndpoint&) = delete;
  ConsoleEndpoint& operator=(const ConsoleEndpoint&) = delete;

  // Listens on the node's first free instance in the first console
  // directory that passes; false when there is none or the socket cannot
  // be made.
  bool Listen(int node);
  // Each place refused on the way, and why the console is not offered when
  // Listen failed.
  const std::vector<ConsoleTrouble>& Troubles() const { return troubles_; }
  // The socket's path.
  const std::string& Name() const { return name_; }
  int Instance() const { return instance_; }

  // The descriptors a wait watches: the listener and the peers.
  std::span<const int> WaitFds() const { return {wait_fds_.data(), wait_count_}; }
  // Takes what the peers have sent and answers them; never blocks.
  void Serve();

  bool Attached() const { return terminal_ != nullptr; }
  // Whether the attach command is still there. Once its socket has closed
  // nothing more is drawn, and the terminal is put back at the next Serve.
  bool PeerPresent();
  // Puts the terminal back as it was, closes the door's copy and tells the
  // attach command why.
  void Detach(const std::string& why);
  // Detaches and stops listening: the session is ending. Safe to repeat.
  void Close(const std::string& why);

  // F5 on the attached terminal: the shell runs in the attach command, in
  // the door's working directory; the door waits for it as for a local one.
  bool RunShell(const std::string& notice);

  // The attached terminal's keys; "" while nothing is attached.
  std::string ReadKey() override;
  int PollFd() const override;
  void WillWait() override;

 private:
  struct Peer;

  void Admit(int fd);
  // False when the peer is done with (refused, gone or attached).
  bool ServePending(Peer& peer);
  bool Take(Peer& peer, const attach::Message& message);
  bool TryAttach(Peer& peer);
  void ServeSysop();
  static void Refuse(Peer& peer, const std::string& why);
  void DropExpired();
  void UpdateWaitFds();
  std::string Summary();

  Hooks hooks_;
  ConsoleDir dir_;
  std::vector<ConsoleTrouble> troubles_;
  int listener_ = -1;
  int node_ = 0;
  int instance_ = 0;
  uint64_t inode_ = 0;
  std::string name_;
  std::vector<std::unique_ptr<Peer>> pending_;
  // The attach command whose terminal is the console now.
  std::unique_ptr<Peer> sysop_;
  int terminal_fd_ = -1;
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<TtyKeyboard> keys_;
  // The last look at the sysop's keys found none, in this millisecond, and
  // the door has not waited since.
  bool found_no_key_ = false;
  int64_t found_no_key_ms_ = 0;
  bool peer_gone_ = false;
  bool let_go_pending_ = false;
  bool in_shell_ = false;
  bool shell_done_ = false;
  bool shell_left_running_ = false;  // the session ended during the shell
  std::array<int, 8> wait_fds_{};
  size_t wait_count_ = 0;
};

}  // namespace platform
