// Path sockets in a console directory, peer credentials and passed descriptors.
#include "platform/linux/console_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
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
// How long a door waits for another door of its user to finish choosing
// its name; past it, it goes on without the lock.
constexpr int kLockPatienceMs = 2000;

// The address of a name in the directory: its path, or, for a path too long
// for an address, the same directory through the descriptor held open.
bool AddressIn(const ConsoleDir& dir, std::string_view name, sockaddr_un& address, socklen_t& length) {
  // The zero fill also supplies the NUL after the path, so only the characters themselves are
  // copied in below.
  address = {};
  address.sun_family = AF_UNIX;
  std::string path = dir.path() + "/" + std::string(name);
  // The limit is >= because the NUL needs a byte too: Linux gives sun_path 108 bytes, so a path of
  // 107 characters fits and one of 108 goes through /proc/self/fd. That spelling works only while
  // the directory's descriptor is open.
  if (path.size() >= sizeof address.sun_path) {
    path = "/proc/self/fd/" + std::to_string(dir.fd()) + "/" + std::string(name);
  }
  if (name.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  // The length counts the bytes before sun_path, the path and its NUL, not the whole structure.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// Both flags are set as the socket is made, so no exec in another thread can inherit it in
// between.
int StreamSocket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Digits only, no sign, no leading zero but for 0 itself.
template <typename T>
bool Digits(std::string_view text, T& n) {
  // Ten digits are enough for the largest int, 2147483647; a ten-digit number above that is turned
  // down by from_chars as out of range. Refusing "01" leaves each number one spelling, so a parsed
  // name always builds back to the same text.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  return error == std::errc() && end == text.data() + text.size();
}

// The steady clock keeps deadlines right when the system time is changed.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string ConsoleSocketName(const ConsoleName& name) {
  return "node" + std::to_string(name.node) + "." + std::to_string(name.instance);
}

bool ParseConsoleSocketName(std::string_view text, ConsoleName& name) {
  constexpr std::string_view kPrefix = "node";
  if (text.substr(0, kPrefix.size()) != kPrefix) return false;
  text.remove_prefix(kPrefix.size());
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return false;
  ConsoleName got;
  // "node12.3" leaves "12.3" after the prefix, giving node 12 and instance 3. "node1.2.3" fails,
  // since "2.3" is not all digits. The result is built in a local, so the caller's name is
  // untouched on failure.
  if (!Digits(text.substr(0, dot), got.node) || !Digits(text.substr(dot + 1), got.instance)) return false;
  name = got;
  return true;
}

// The effective user, which is also the id the kernel reports to a peer through SO_PEERCRED.
uint32_t OwnUserId() { return static_cast<uint32_t>(geteuid()); }

namespace {

// Held while a door chooses its name, so that two doors never both take
// over the same name left behind.
class DirectoryLock {
 public:
  explicit DirectoryLock(int fd) : fd_(fd) {
    for (int64_t until = NowMs() + kLockPatienceMs;;) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      // Only a lock held elsewhere or a signal is worth another try; any other error ends the wait
      // at once, without the lock. Tries are 5 ms apart, so about 400 fit in the 2000 ms.
      if ((errno != EWOULDBLOCK && errno != EINTR) || NowMs() >= until) return;
      const timespec pause{0, 5'000'000};
      nanosleep(&pause, nullptr);
    }
  }
  ~DirectoryLock() {
    // Unlocking is explicit because the descriptor belongs to the ConsoleDir and stays open after
    // this object is gone.
    if (held_) flock(fd_, LOCK_UN);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
  bool held_ = false;
};

// Whether a socket's name is left over from a door that is gone: nobody
// listens on it. The kernel's table says so without waking anyone; a name
// not in it is asked directly.
bool LeftOver(const ConsoleDir& dir, const std::string& name, const std::set<std::string>& listening) {
  if (listening.contains(dir.path() + "/" + name)) return false;
  int error = 0;
  const int fd = ConnectIn(dir, name, error);
  CloseDescriptor(fd);
  // Only a refused connection proves that nobody listens. A full queue (EAGAIN), a missing
  // permission or a vanished name all count as not left over, so a name in doubt is never removed.
  return fd < 0 && error == ECONNREFUSED;
}

}  // namespace

int ListenIn(const ConsoleDir& dir, int node, int& instance, uint64_t& inode, std::string& why) {
  // Held until the function returns, so past listen() as well: a socket that is bound but not yet
  // listening refuses connections, and another door would take it for one left over.
  const DirectoryLock lock(dir.fd());
  std::set<std::string> listening;
  bool listening_read = false;
  for (int i = 0;; ++i) {
    const std::string name = ConsoleSocketName({node, i});
    struct stat st {};
    if (fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      // Something other than a socket has this name; it is left alone and the next instance is
      // tried.
      if (!S_ISSOCK(st.st_mode)) continue;
      // The table is read at most once, and only when some name is already taken. A door that
      // starts listening afterwards is missing from it, but LeftOver then finds it by connecting.
      if (!listening_read) listening = ListeningPaths();
      listening_read = true;
      if (!LeftOver(dir, name, listening) || unlinkat(dir.fd(), name.c_str(), 0) != 0) continue;
    }
    sockaddr_un address;
    socklen_t length;
    if (!AddressIn(dir, name, address, length)) {
      why = dir.path() + " is too long a path for a socket";
      return -1;
    }
    const int fd = StreamSocket();
    if (fd < 0) {
      why = std::string("no socket: ") + std::strerror(errno);
      return -1;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      // close() may change errno, so the value from bind is kept first.
      const int error = errno;
      close(fd);
      if (error == EADDRINUSE) continue;  // another door was quicker
      why = dir.path() + "/" + name + " cannot be bound: " + std::strerror(error);
      return -1;
    }
    // The second fstatat reads the inode of the name just bound. It is the file's inode in the
    // directory, the one RemoveSocketName compares.
    if (listen(fd, kBacklog) != 0 || fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      why = dir.path() + "/" + name + " cannot listen: " + std::strerror(errno);
      close(fd);
      return -1;
    }
    instance = i;
    inode = st.st_ino;
    return fd;
  }
}

void RemoveSocketName(const ConsoleDir& dir, const ConsoleName& name, uint64_t inode) {
  const std::string text = ConsoleSocketName(name);
  struct stat st {};
  // A different inode means the name was removed and made again, perhaps by another door, and is
  // no longer the caller's to remove.
  if (fstatat(dir.fd(), text.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode) {
    unlinkat(dir.fd(), text.c_str(), 0);
  }
}

int AcceptPeer(int listener) {
  for (;;) {
    // On Linux an accepted socket does not inherit the listener's flags, so they are asked for
    // again here.
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int ConnectIn(const ConsoleDir& dir, std::string_view name, int& error) {
  sockaddr_un address;
  socklen_t length;
  if (!AddressIn(dir, name, address, length)) {
    error = ENAMETOOLONG;
    return -1;
  }
  const int fd = StreamSocket();
  if (fd < 0) {
    error = errno;
    return -1;
  }
  int result;
  do {
    result = connect(fd, reinterpret_cast<sockaddr*>(&address), length);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    error = errno;
    close(fd);
    return -1;
  }
  error = 0;
  return fd;
}

std::vector<ConsoleName> ConsoleSocketsIn(const ConsoleDir& dir) {
  std::vector<ConsoleName> names;
  // Opened afresh rather than using dir.fd() itself: closedir closes the descriptor it was given,
  // and the new one has its own reading position.
  const int fd = openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
  if (listing == nullptr) {
    // A failed fdopendir does not take over the descriptor, so it still has to be closed here.
    CloseDescriptor(fd);
    return names;
  }
  while (const dirent* entry = readdir(listing)) {
    ConsoleName name;
    // Some file systems do not report an entry's type; there the name alone decides.
    if ((entry->d_type == DT_SOCK || entry->d_type == DT_UNKNOWN) && ParseConsoleSocketName(entry->d_name, name)) {
      names.push_back(name);
    }
  }
  closedir(listing);
  // Compared as numbers, so node 2 comes before node 10.
  std::sort(names.begin(), names.end(), [](const ConsoleName& a, const ConsoleName& b) {
    return a.node != b.node ? a.node < b.node : a.instance < b.instance;
  });
  return names;
}

bool KernelPeerCredentials(int fd, PeerCredentials& peer) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // The kernel recorded these when the peer called connect or listen; a later change of user does
  // not show.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return false;
  peer.pid = credentials.pid;
  peer.uid = credentials.uid;
  return true;
}

bool SendAll(int fd, std::string_view bytes, int timeout_ms) {
  // One deadline covers the whole send, so a peer that takes a few bytes at a time cannot stretch
  // it. After false, part of the bytes may already have gone out.
  const int64_t deadline = NowMs() + timeout_ms;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // process.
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
    // The result need not be looked at: after room, a hang-up or a timeout, the next send or the
    // deadline decides.
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

bool SendWithDescriptor(int fd, std::string_view bytes, int descriptor) {
  // On a stream socket a descriptor needs at least one byte of data to travel with.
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
  // The descriptor went with the first n bytes, so the rest is plain data. The kernel passed on a
  // duplicate: the caller still owns and closes its own.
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
    // MSG_CMSG_CLOEXEC marks passed descriptors close-on-exec as they arrive, leaving no gap
    // before an exec.
    n = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  // Errors other than "nothing there yet" are reported as closed.
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Received::kNothing : Received::kClosed;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // The header's size is taken off first: on a 64-bit system two descriptors give a cmsg_len of
    // 24, and (24 - 16) / 4 = 2.
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int passed;
      std::memcpy(&passed, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      if (descriptors != nullptr) {
        // From here the caller owns the descriptor and must close it.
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

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a descriptor, then a time: never the same kind of number
bool WaitReadable(int fd, int timeout_ms) {
  // poll ignores a negative descriptor and would just sleep out the timeout, for ever with -1.
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&p, 1, timeout_ms);
    // poll reports hang-ups and errors without being asked, so these count as readable too.
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

bool PeerHungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  // A timeout of 0 makes this a look without waiting. Bytes sent before the hang-up may still be
  // there to read.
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
  // With no blank left, find gives npos and the field runs to the end of the line.
  const size_t end = std::min(line.find(' '), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

}  // namespace

std::set<std::string> ListeningPathsIn(std::string_view table) {
  // Num RefCount Protocol Flags Type St Inode Path; Flags 00010000 is a
  // listening socket, Type 0001 a stream; an abstract name shows as @name.
  constexpr unsigned long kListening = 0x10000;
  std::set<std::string> paths;
  bool heading = true;
  while (!table.empty()) {
    const size_t newline = std::min(table.find('\n'), table.size());
    std::string_view line = table.substr(0, newline);
    table.remove_prefix(std::min(newline + 1, table.size()));
    // The first line holds the column titles and is skipped.
    if (std::exchange(heading, false)) continue;
    std::string_view fields[7];
    for (std::string_view& field : fields) field = NextField(line);
    const std::string_view flags = fields[3];
    const std::string_view path = NextField(line);
    unsigned long flag_bits = 0;
    // A line with flags 00010000 and type 0001 passes. Too few fields, flags that are not
    // hexadecimal, or another socket type drop the line.
    if (fields[6].empty() ||
        std::from_chars(flags.data(), flags.data() + flags.size(), flag_bits, 16).ec != std::errc() ||
        (flag_bits & kListening) == 0 || fields[4] != "0001") {
      continue;
    }
    // Drops sockets without a name and abstract ones.
    if (path.empty() || path[0] != '/') continue;
    paths.emplace(path);
  }
  return paths;
}

std::set<std::string> ListeningPaths() {
  const int fd = open("/proc/net/unix", O_RDONLY | O_CLOEXEC);
  // An empty set is harmless to ListenIn: each taken name is then tested by connecting.
  if (fd < 0) return {};
  std::string text;
  char buffer[16384];
  for (;;) {
    // Files in /proc report no useful size, so this reads until nothing more comes.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ListeningPathsIn(text);
}

}  // namespace platform
