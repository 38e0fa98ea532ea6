// Abstract-namespace Unix sockets, peer credentials and passed descriptors.
#include "platform/linux/console_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Connections a listener queues before the door takes them.
constexpr int kBacklog = 8;

// The address of an abstract name: a NUL, then the name, no terminator.
bool AddressOf(std::string_view name, sockaddr_un& address, socklen_t& length) {
  address = {};
  address.sun_family = AF_UNIX;
  if (name.empty() || name.size() + 1 > sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

int StreamSocket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Digits only, no sign, no leading zero but for 0 itself.
template <typename T>
bool Digits(std::string_view text, T& n) {
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  return error == std::errc() && end == text.data() + text.size();
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string ConsoleUserPrefix(std::string_view base, uint32_t uid) {
  return std::string(base) + "/" + std::to_string(uid) + "/node/";
}

std::string ConsoleNameText(std::string_view base, const ConsoleName& name) {
  return ConsoleUserPrefix(base, name.uid) + std::to_string(name.node) + "/" + std::to_string(name.instance);
}

bool ParseConsoleName(std::string_view base, std::string_view text, ConsoleName& name) {
  if (text.size() <= base.size() + 1 || text.substr(0, base.size()) != base || text[base.size()] != '/') return false;
  text.remove_prefix(base.size() + 1);
  std::string_view parts[4];
  for (int i = 0; i < 4; ++i) {
    const size_t slash = text.find('/');
    parts[i] = text.substr(0, slash);
    if (i < 3 && slash == std::string_view::npos) return false;
    text = i < 3 ? text.substr(slash + 1) : std::string_view();
    if (i == 3 && slash != std::string_view::npos) return false;
  }
  ConsoleName got;
  if (!Digits(parts[0], got.uid) || parts[1] != "node" || !Digits(parts[2], got.node) ||
      !Digits(parts[3], got.instance)) {
    return false;
  }
  if (got.instance >= kMaxConsoleInstances) return false;
  name = got;
  return true;
}

uint32_t OwnUserId() { return static_cast<uint32_t>(geteuid()); }

int ListenOnFirstFree(std::string_view base, uint32_t uid, int node, int& instance) {
  for (int i = 0; i < kMaxConsoleInstances; ++i) {
    sockaddr_un address;
    socklen_t length;
    if (!AddressOf(ConsoleNameText(base, {uid, node, i}), address, length)) return -1;
    const int fd = StreamSocket();
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
      if (listen(fd, kBacklog) != 0) {
        close(fd);
        return -1;
      }
      instance = i;
      return fd;
    }
    const int err = errno;
    close(fd);
    if (err != EADDRINUSE) return -1;
  }
  return -1;
}

int AcceptPeer(int listener) {
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int ConnectTo(std::string_view name) {
  sockaddr_un address;
  socklen_t length;
  if (!AddressOf(name, address, length)) return -1;
  const int fd = StreamSocket();
  if (fd < 0) return -1;
  int result;
  do {
    result = connect(fd, reinterpret_cast<sockaddr*>(&address), length);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool KernelPeerCredentials(int fd, PeerCredentials& peer) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return false;
  peer.pid = credentials.pid;
  peer.uid = credentials.uid;
  return true;
}

bool SendAll(int fd, std::string_view bytes, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

bool SendWithDescriptor(int fd, std::string_view bytes, int descriptor) {
  if (bytes.empty()) return false;
  iovec io{const_cast<char*>(bytes.data()), bytes.size()};  // NOLINT(cppcoreguidelines-pro-type-const-cast): only read
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
  ssize_t n;
  do {
    n = sendmsg(fd, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    // The descriptor rides on the first byte: wait for room for it.
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 2000) <= 0) return false;
    do {
      n = sendmsg(fd, &message, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
  }
  if (n <= 0) return false;
  return SendAll(fd, bytes.substr(static_cast<size_t>(n)), 2000);
}

Received ReceiveSome(int fd, std::string& bytes, std::vector<int>* descriptors) {
  char buffer[4096];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors)];
  iovec io{buffer, sizeof buffer};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Received::kNothing : Received::kClosed;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int passed;
      std::memcpy(&passed, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      if (descriptors != nullptr) {
        descriptors->push_back(passed);
      } else {
        close(passed);
      }
    }
  }
  if (n == 0) return Received::kClosed;
  bytes.append(buffer, static_cast<size_t>(n));
  return Received::kBytes;
}

bool WaitReadable(int fd, int timeout_ms) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&p, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

bool PeerHungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void CloseDescriptor(int fd) {
  if (fd >= 0) close(fd);
}

namespace {

// The next field of a line, the blanks before it skipped.
std::string_view NextField(std::string_view& line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const size_t end = std::min(line.find(' '), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

}  // namespace

std::vector<std::string> ListeningNamesIn(std::string_view table, std::string_view prefix) {
  // Num RefCount Protocol Flags Type St Inode Path; Flags 00010000 is a
  // listening socket, Type 0001 a stream; an abstract name shows as @name.
  constexpr unsigned long kListening = 0x10000;
  std::vector<std::string> names;
  bool heading = true;
  while (!table.empty()) {
    const size_t newline = std::min(table.find('\n'), table.size());
    std::string_view line = table.substr(0, newline);
    table.remove_prefix(std::min(newline + 1, table.size()));
    if (std::exchange(heading, false)) continue;
    std::string_view fields[7];
    for (std::string_view& field : fields) field = NextField(line);
    const std::string_view flags = fields[3];
    const std::string_view path = NextField(line);
    unsigned long flag_bits = 0;
    if (fields[6].empty() ||
        std::from_chars(flags.data(), flags.data() + flags.size(), flag_bits, 16).ec != std::errc() ||
        (flag_bits & kListening) == 0 || fields[4] != "0001") {
      continue;
    }
    if (path.size() < 1 + prefix.size() || path[0] != '@' || path.substr(1, prefix.size()) != prefix) continue;
    names.emplace_back(path.substr(1));
  }
  return names;
}

std::vector<std::string> ListeningNames(std::string_view prefix) {
  const int fd = open("/proc/net/unix", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ListeningNamesIn(text, prefix);
}

}  // namespace platform
