// Connecting to the BBS, and closing the connection at the end.
#include "platform/linux/line_connect.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/signals.h"

namespace platform {

namespace {

// A BBS listens before it starts the door, so a loopback connection is made
// at once; this only keeps a listener that never accepts from holding the
// door for ever.
constexpr int64_t kConnectGuardMs = 10'000;
// A Unix listener whose backlog is full is asked again this often.
constexpr int kBusyRetryMs = 20;

struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

Address AddressOf(int port, const std::string& path) {
  Address address;
  if (!path.empty()) {
    auto* un = reinterpret_cast<sockaddr_un*>(&address.storage);
    un->sun_family = AF_UNIX;
    std::memcpy(un->sun_path, path.data(), path.size());
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    address.family = AF_UNIX;
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<uint16_t>(port));
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.length = sizeof(sockaddr_in);
    address.family = AF_INET;
  }
  return address;
}

// Sleeps up to `ms` on `fd`'s `events` (none: the wake-up alone); false
// once a signal to go has come.
bool Await(int fd, short events, int ms) {
  if (TerminateRequested() || HangupRequested()) return false;
  pollfd fds[2] = {{SignalWakeFd(), POLLIN, 0}, {fd, events, 0}};
  const nfds_t count = events != 0 ? 2 : 1;
  if (poll(fds, count, ms) > 0 && (fds[0].revents & POLLIN)) DrainWake();
  return !TerminateRequested() && !HangupRequested();
}

// Connects without blocking; the connected socket, or -1 and why not.
int Connect(const Address& address, std::string& why) {
  const int fd = socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  const auto* target = reinterpret_cast<const sockaddr*>(&address.storage);
  const int64_t give_up = MonotonicMs() + kConnectGuardMs;
  for (;;) {
    int error = connect(fd, target, address.length) == 0 ? 0 : errno;
    if (error == 0 || error == EISCONN) return fd;
    const int left = static_cast<int>(std::max<int64_t>(0, give_up - MonotonicMs()));
    bool go_on = true;
    if (error == EINPROGRESS || error == EALREADY) {
      // TCP finishes in the background; a failure shows as the socket's
      // error, a success as the next connect's EISCONN.
      go_on = Await(fd, POLLOUT, left);
      socklen_t size = sizeof error;
      if (go_on && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) {
        why = std::strerror(error);
        break;
      }
    } else if (error == EAGAIN || error == EINTR) {
      // A Unix listener whose backlog is full takes no more now.
      go_on = Await(-1, 0, std::min(left, kBusyRetryMs));
    } else {
      why = std::strerror(error);
      break;
    }
    if (!go_on) {
      why = "the door was told to end first";
      break;
    }
    if (left == 0) {
      why = "no connection within " + std::to_string(kConnectGuardMs / 1000) + " s";
      break;
    }
  }
  close(fd);
  return -1;
}

// A Unix socket's listener must be the door's own user or root, as with the
// console: a name another user put there is no BBS of this node's.
bool PeerIsTrusted(int fd, std::string& why) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    why = std::string("its listener cannot be told: ") + std::strerror(errno);
    return false;
  }
  if (peer.uid == geteuid() || peer.uid == 0) return true;
  why = "its listener is another user's (uid " + std::to_string(peer.uid) + ")";
  return false;
}

}  // namespace

ConnectedLine::ConnectedLine(int port, std::string path) : FdLine(-1, -1), port_(port), path_(std::move(path)) {}

ConnectedLine::~ConnectedLine() { ConnectedLine::Release(); }

int ConnectedLine::Open(const LineSettings& settings) {
  if (IsOpen()) return kDriverPresent;
  if (fd_ >= 0) return FdLine::Open(settings);
  if (tried_) return 0;
  tried_ = true;
  if (path_.size() > kLongestSocketPath) {
    why_not_ = "the path is longer than a Unix socket's can be";
    return 0;
  }
  const int fd = Connect(AddressOf(port_, path_), why_not_);
  if (fd < 0) return 0;
  if (!path_.empty() && !PeerIsTrusted(fd, why_not_)) {
    close(fd);
    return 0;
  }
  fd_ = fd;
  SetDescriptors(fd_, fd_);
  const int answer = FdLine::Open(settings);
  if (answer != kDriverPresent) {
    why_not_ = "the connection carries no byte stream";
    ConnectedLine::Release();
  }
  return answer;
}

void ConnectedLine::Release() {
  if (fd_ < 0) return;
  FdLine::Release();
  close(fd_);
  fd_ = -1;
  SetDescriptors(-1, -1);
}

}  // namespace platform
