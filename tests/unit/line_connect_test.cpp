// --connect's line: the door connects to where the BBS listens (a TCP port
// on 127.0.0.1 the test binds to port 0, a Unix socket in a directory of
// the test's own), and that connection is the caller's line through the
// installed SystemLine, kept across the idle re-initialisation and closed at
// the end; a connection that cannot be made says why.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/line.h"
#include "platform/linux/line_system.h"

namespace {

using platform::kDriverPresent;

// What the BBS does: listens, and takes the door's connection.
class Listener {
 public:
  static Listener Tcp() {
    Listener l;
    l.fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(l.fd_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t size = sizeof at;
    EXPECT_EQ(getsockname(l.fd_, reinterpret_cast<sockaddr*>(&at), &size), 0);
    l.port_ = ntohs(at.sin_port);
    EXPECT_EQ(listen(l.fd_, 1), 0);
    return l;
  }
  static Listener Unix(const std::string& path) {
    Listener l;
    l.fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
    EXPECT_EQ(bind(l.fd_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    EXPECT_EQ(listen(l.fd_, 1), 0);
    l.path_ = path;
    return l;
  }
  Listener(Listener&& other) noexcept : fd_(other.fd_), port_(other.port_), path_(std::move(other.path_)) {
    other.fd_ = -1;
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  platform::LineSettings Settings() const {
    platform::LineSettings settings;
    settings.connect_port = port_;
    settings.connect_path = path_;
    return settings;
  }
  // The door's connection, or -1 when none is waiting.
  int Accept() {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 0) != 1) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int port() const { return port_; }

 private:
  Listener() = default;
  int fd_ = -1;
  int port_ = 0;
  std::string path_;
};

class TempDirectory {
 public:
  TempDirectory() {
    char name[] = "/tmp/hingework-connect-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDirectory() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadSome(int fd) {
  char buffer[256];
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, 20000) != 1) return "";
  const ssize_t n = read(fd, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

bool Eventually(platform::Line& line, bool (platform::Line::*test)()) {
  for (int i = 0; i < 20000; ++i) {
    if ((line.*test)()) return true;
    usleep(1000);
  }
  return false;
}

TEST(ConnectedLine, IsTheCallersLineBothWaysToTheEnd) {
  TempDirectory dir;
  for (bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "TCP" : "Unix socket");
    Listener bbs = tcp ? Listener::Tcp() : Listener::Unix(dir.path() + "/door.sock");
    platform::SystemLine line(-1, -1);
    ASSERT_EQ(line.Open(bbs.Settings()), kDriverPresent);
    const int caller = bbs.Accept();
    ASSERT_GE(caller, 0);
    EXPECT_FALSE(line.RunsOn(0));
    EXPECT_FALSE(line.RunsOn(1));

    line.Send("Welcome");
    EXPECT_EQ(ReadSome(caller), "Welcome");
    ASSERT_EQ(write(caller, "Q\r", 2), 2);
    ASSERT_TRUE(Eventually(line, &platform::Line::ByteWaiting));
    EXPECT_EQ(line.ReceiveByte(), 'Q');

    // The idle re-initialisation: the same connection, none made anew.
    line.Close();
    ASSERT_EQ(line.Open(bbs.Settings()), kDriverPresent);
    EXPECT_EQ(bbs.Accept(), -1);
    ASSERT_TRUE(Eventually(line, &platform::Line::ByteWaiting));
    EXPECT_EQ(line.ReceiveByte(), '\r');

    // The end: the BBS sees the door's side close.
    line.Release();
    EXPECT_EQ(ReadSome(caller), "");
    close(caller);
  }
}

TEST(ConnectedLine, ACallerHangingUpIsACarrierLost) {
  Listener bbs = Listener::Tcp();
  platform::SystemLine line(-1, -1);
  ASSERT_EQ(line.Open(bbs.Settings()), kDriverPresent);
  line.ArmNotice();
  line.NoticeOn();
  close(bbs.Accept());
  ASSERT_TRUE(Eventually(line, &platform::Line::CarrierLost));
  EXPECT_FALSE(line.ByteWaiting());
  EXPECT_TRUE(line.NoticePending());
}

TEST(ConnectedLine, AConnectionThatCannotBeMadeSaysWhy) {
  TempDirectory dir;
  const int closed_port = Listener::Tcp().port();  // nothing listens there now
  const std::string file = dir.path() + "/not-a-socket";
  std::system(("touch '" + file + "'").c_str());
  struct Case {
    const char* what;
    int port;
    std::string path;
    const char* why;
  } cases[] = {
      {"a port nobody listens on", closed_port, "", "Connection refused"},
      {"a path that is not there", 0, dir.path() + "/gone.sock", "No such file or directory"},
      {"a path that is no socket", 0, file, "Connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SystemLine line(-1, -1);
    platform::LineSettings settings;
    settings.connect_port = c.port;
    settings.connect_path = c.path;
    EXPECT_EQ(line.Open(settings), 0);
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.WhyNotOpen(), c.why);
    // Tried once: the session ends on it, no connection is made later.
    EXPECT_EQ(line.Open(settings), 0);
  }
}

// A socket another user listens on is nobody's BBS of this node: the door
// connects only to its own user's or root's.
TEST(ConnectedLine, AUnixSocketOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "listening as another user needs root";
  TempDirectory dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string path = dir.path() + "/other.sock";
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(done[1]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 1) != 0) _exit(1);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    (void)!read(done[0], &byte, 1);  // until the test is done
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  platform::SystemLine line(-1, -1);
  platform::LineSettings settings;
  settings.connect_path = path;
  EXPECT_EQ(line.Open(settings), 0);
  EXPECT_EQ(line.WhyNotOpen(), "its listener is another user's (uid 65534)");
  close(done[1]);
  close(ready[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
}

}  // namespace
