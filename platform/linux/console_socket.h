// The console endpoint's sockets, for both ends: Unix stream sockets bound
// to a path in a console directory (console_dir.h), one a session, named
// from the node number and an instance number ("node<N>.<i>", the first
// free instance, without bound: a door server for several BBSes has many
// node 1s). Only the directory's user and root can connect; each end still
// asks the kernel who the other is (SO_PEERCRED) and trusts only its own
// user or root. Descriptors pass with SCM_RIGHTS. Every descriptor made here
// is non-blocking and closed on exec.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/console_dir.h"

namespace platform {

// The most descriptors one read takes; any beyond are closed unread.
constexpr int kMaxPassedDescriptors = 4;

struct ConsoleName {
  int node = 0;
  int instance = 0;
};

// "node<N>.<i>".
std::string ConsoleSocketName(const ConsoleName& name);
// False for anything that is not exactly a name of this form.
bool ParseConsoleSocketName(std::string_view text, ConsoleName& name);

struct PeerCredentials {
  int pid = 0;
  uint32_t uid = 0;
};

uint32_t OwnUserId();
// A peer may pass when it is this user or root.
inline bool TrustedUser(uint32_t peer_uid, uint32_t own_uid) { return peer_uid == own_uid || peer_uid == 0; }

// Listens in the directory on the node's first free instance; a name left
// by a door that was killed is taken over. -1 with `why` when it cannot.
// `inode` identifies the name made, for RemoveSocketName.
int ListenIn(const ConsoleDir& dir, int node, int& instance, uint64_t& inode, std::string& why);
// Removes the name if it still is the socket that was made there.
void RemoveSocketName(const ConsoleDir& dir, const ConsoleName& name, uint64_t inode);
// Accepts one waiting connection; -1 when none waits.
int AcceptPeer(int listener);
// Connects to a socket of the directory; -1 with errno's value in `error`
// (ECONNREFUSED or ENOENT: nobody listens there any more; EACCES: the
// kernel refuses this user).
int ConnectIn(const ConsoleDir& dir, std::string_view name, int& error);
// The console sockets in a directory, by node and instance.
std::vector<ConsoleName> ConsoleSocketsIn(const ConsoleDir& dir);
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

// The paths of the listening stream sockets in the text of /proc/net/unix
// (abstract names left out).
std::set<std::string> ListeningPathsIn(std::string_view proc_net_unix);
// The same from the system's table.
std::set<std::string> ListeningPaths();

}  // namespace platform
