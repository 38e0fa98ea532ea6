// The console endpoint's sockets, for both ends: Unix stream sockets in
// Linux's abstract namespace, named from the user id, the node number and an
// instance number ("hingework/<uid>/node/<N>/<i>"), so the BBS's service and
// the sysop's login reach the same name whatever their environment or private
// /tmp, and nothing is left on disk when a door is killed. Anyone can bind a
// name there, so each end asks the kernel who the other is (SO_PEERCRED) and
// trusts only its own user or root. Descriptors pass with SCM_RIGHTS; the
// names in use are read from /proc/net/unix. Every descriptor made here is
// non-blocking and closed on exec.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The base of every name the door uses.
constexpr std::string_view kConsoleBase = "hingework";
// Instances 0 to 99 of a node: the first free one is taken.
constexpr int kMaxConsoleInstances = 100;
// The most descriptors one read takes; any beyond are closed unread.
constexpr int kMaxPassedDescriptors = 4;

struct ConsoleName {
  uint32_t uid = 0;
  int node = 0;
  int instance = 0;
};

std::string ConsoleNameText(std::string_view base, const ConsoleName& name);
// The prefix of every name of a user's doors: "<base>/<uid>/node/".
std::string ConsoleUserPrefix(std::string_view base, uint32_t uid);
// False for anything that is not exactly a name of this form.
bool ParseConsoleName(std::string_view base, std::string_view text, ConsoleName& name);

struct PeerCredentials {
  int pid = 0;
  uint32_t uid = 0;
};

uint32_t OwnUserId();
// A peer may pass when it is this user or root.
inline bool TrustedUser(uint32_t peer_uid, uint32_t own_uid) { return peer_uid == own_uid || peer_uid == 0; }

// Listens on the node's first free instance; -1 when every one is taken or
// the socket cannot be made.
int ListenOnFirstFree(std::string_view base, uint32_t uid, int node, int& instance);
// Accepts one waiting connection; -1 when none waits.
int AcceptPeer(int listener);
// Connects to a name; -1 when nobody listens there or its queue is full.
int ConnectTo(std::string_view name);
// Who is at the other end, as the kernel says.
bool KernelPeerCredentials(int fd, PeerCredentials& peer);

// Sends everything, waiting up to `timeout_ms` in all for room; false when
// the peer is gone or takes nothing for that long.
bool SendAll(int fd, std::string_view bytes, int timeout_ms);
// Sends the bytes with a descriptor attached to them.
bool SendWithDescriptor(int fd, std::string_view bytes, int descriptor);

enum class Received : uint8_t { kBytes, kNothing, kClosed };
// One read of what is there, appended to `bytes`; descriptors that came with
// it go to `descriptors` (closed when it is null).
Received ReceiveSome(int fd, std::string& bytes, std::vector<int>* descriptors);

// Waits up to `timeout_ms` (-1: for ever) for the descriptor to be readable
// or hung up; false on a timeout.
bool WaitReadable(int fd, int timeout_ms);
// True when the other end has closed (nothing more will ever come).
bool PeerHungUp(int fd);
void CloseDescriptor(int fd);

// The listening names that start with `prefix`, from the text of
// /proc/net/unix.
std::vector<std::string> ListeningNamesIn(std::string_view proc_net_unix, std::string_view prefix);
// The same from the system's table.
std::vector<std::string> ListeningNames(std::string_view prefix);

}  // namespace platform
