// The door's side of the console socket, with fake peers on a real socket
// (in a console directory of the test's own) and a seam for the peer's
// credentials: the directory it takes and those it refuses, names without
// bound and a name left behind, other users kept out by the kernel, who is
// let in, what garbage does (nothing to the session), a peer that goes at
// every step, an attached pty's keys and window sizes (and sizes out of
// range), Ctrl-], an attach command killed while attached, the key that
// says the terminal let go, a second attach, and the shell handed to the
// attach command.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/attach_protocol.h"
#include "platform/console.h"
#include "platform/linux/console_endpoint.h"
#include "platform/linux/console_socket.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace platform;
using namespace platform::attach;
using namespace std::chrono_literals;

// Runs both ends of the console socket in one process: the fixture plays the door and a Peer plays
// the attach command over a real connection. A peer's bytes are served only inside Pump, so a test
// that waits for an answer has to keep pumping, as Await and Closed do, or nothing ever replies.
// The hooks stand in for the rest of the door and leave their traces in uses, stops and in_use.
// What the endpoint draws travels through the pty and is collected in drawn.
constexpr int kNode = 7;

// A pty standing for the sysop's terminal: the endpoint gets the slave, the
// test reads what is drawn on the master.
struct Pty {
  int master = -1;
  int slave = -1;
  // Pty(0, 0) makes a terminal that reports no size of its own, which the window size tests use to
  // make the size sent in a message count.
  explicit Pty(int rows = 25, int cols = 80) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    // Drain reads until read() fails; on a blocking master that loop would hang once the pending
    // output was used up.
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  void SetSize(int rows, int cols) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);
  }
  // Terminal modes belong to the terminal and not to one descriptor, so what the endpoint changes
  // through the descriptor it was sent shows up here too.
  termios Modes() const {
    termios modes{};
    tcgetattr(slave, &modes);
    return modes;
  }
};

// A connection to a socket's path; -1 with errno set when the kernel says no.
int ConnectPath(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path must leave at least one of the initialiser's zero bytes to end it. On Linux sun_path
  // holds 108 bytes, so 107 characters still fit and 108 are turned down.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  // Non-blocking, because most tests serve the endpoint on the same thread: a read that waited for
  // the door's answer would keep the door from ever giving it.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  // close() may change errno, and the test for other users tells EACCES from every other failure
  // after this returns.
  const int error = errno;
  close(fd);
  errno = error;
  return -1;
}

// Compares the input, output and local flags and the control characters, which is where raw mode
// shows. c_cflag and the line speeds are not compared.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// An attach command of the test's making.
struct Peer {
  int fd;
  // Set up to decode what the door sends; the state between calls lives here, so one decoder
  // serves the whole connection.
  Decoder decoder{Sender::kDoor};
  // Decoded messages in the order they came. Await takes them from the front; Read only appends.
  std::vector<Message> got;
  bool closed = false;
  explicit Peer(const std::string& name) : fd(ConnectPath(name)) { EXPECT_GE(fd, 0) << name; }
  ~Peer() { Close(); }
  // Setting fd to -1 matters because the destructor calls Close again: the old number may by then
  // belong to another descriptor of this process.
  void Close() {
    CloseDescriptor(fd);
    fd = -1;
  }
  void Send(const std::string& bytes) { EXPECT_TRUE(SendAll(fd, bytes, 1000)); }
  // Takes whatever has arrived without waiting for more. Bytes that came just before the door
  // closed are still decoded, since the loop ends first and feeds them afterwards, so a last
  // refusal or detach message is not lost.
  void Read() {
    std::string bytes;
    while (!closed) {
      const Received r = ReceiveSome(fd, bytes, nullptr);
      if (r == Received::kClosed) closed = true;
      if (r != Received::kBytes) break;
    }
    EXPECT_TRUE(decoder.Feed(bytes, got));
  }
};

// Gives each test an endpoint listening on node 7 and a console with known text. A test may call
// TearDown and SetUp again to get an endpoint for another user; the temporary directory survives
// that.
class ConsoleEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made on the first call only, so that a test calling SetUp again keeps its directory and the
    // paths it has built from it.
    if (!places) {
      places = std::make_unique<fake::TempDir>();
      // No run directory: the test's own runtime directory is the only place.
      hooks.places.runtime_dir = places->path();
      hooks.places.run_dir = places->path() + "/no-run-dir";
      hooks.places.user_runtime_base = places->path() + "/no-user-dirs";
    }
    // Read from own_uid here, so a change to own_uid takes effect only through another SetUp.
    hooks.uid = own_uid;
    // Looks at next_peer_uid when the endpoint asks, so a test can change who the next peer claims
    // to be without a new endpoint. The process id is made up.
    hooks.peer_credentials = [this](int, PeerCredentials& peer) {
      peer = {4242, next_peer_uid};
      return true;
    };
    // Paints at once, so that an attach leaves a whole screen in drawn. The uses count shows
    // whether a refused terminal ever got this far.
    hooks.use_terminal = [this](Terminal& terminal) {
      in_use = &terminal;
      ++uses;
      terminal.Paint(platform::console());
    };
    hooks.stop_terminal = [this] {
      in_use = nullptr;
      ++stops;
    };
    hooks.describe = [] {
      SessionSummary s;
      s.node = 99;  // the endpoint's own node wins
      s.caller = "JOHN DOE";
      s.minutes_left = 42;
      return s;
    };
    hooks.is_caller_line = [this](int) { return caller_line; };
    endpoint = std::make_unique<ConsoleEndpoint>(hooks);
    ASSERT_TRUE(endpoint->Listen(kNode));
    Console& console = platform::console();
    // The console is shared by the whole process; without the reset, text from an earlier test
    // could satisfy a search in drawn.
    console.Reset();
    console.Write("THE CALLER'S SCREEN");
    console.KeepStatusRows(true);
    // Row 25 is blanked over its full 80 columns before the help text goes in at column 60, which
    // gives the status lines known content with free space to the left.
    console.WriteAt(25, 1, std::string(80, ' '), 0, 7);
    console.WriteAt(25, 60, "HOME=Help", 0, 7);
  }

  // What a wait does: sleep until a descriptor of the endpoint's is ready,
  // then let it serve.
  void Pump(std::chrono::milliseconds patience = 20ms) {
    std::vector<pollfd> fds;
    // The list is asked for on every round, because connections come and go between rounds.
    for (int fd : endpoint->WaitFds()) fds.push_back({fd, POLLIN, 0});
    // The result is not looked at: Serve runs after a timeout as well, so a round costs at most
    // the patience given and the loops around it can look at their own conditions again.
    poll(fds.data(), fds.size(), static_cast<int>(patience.count()));
    endpoint->Serve();
    Drain();
  }
  // Moves all pending terminal output into drawn, and does nothing in tests without a pty. It also
  // keeps the pty's buffer from filling up, which would block whoever writes to the slave.
  void Drain() {
    if (!pty) return;
    char bytes[4096];
    ssize_t n;
    while ((n = read(pty->master, bytes, sizeof bytes)) > 0) drawn.append(bytes, static_cast<size_t>(n));
  }

  // The peer's next message; none when the door closes first.
  std::optional<Message> Await(Peer& peer) {
    const auto until = std::chrono::steady_clock::now() + 20s;  // a guard against a hang only
    while (peer.got.empty() && !peer.closed && std::chrono::steady_clock::now() < until) {
      Pump();
      peer.Read();
    }
    // Looks at got and not at closed: a message that arrived together with the close is still
    // handed out, and the empty result comes only on a later call.
    if (peer.got.empty()) return std::nullopt;
    Message m = peer.got.front();
    peer.got.erase(peer.got.begin());
    return m;
  }
  // Until the door has closed the peer's connection.
  bool Closed(Peer& peer) {
    // Messages that arrive while waiting stay in got, so a test can still look at them afterwards.
    const auto until = std::chrono::steady_clock::now() + 20s;  // a guard against a hang only
    while (!peer.closed && std::chrono::steady_clock::now() < until) {
      Pump();
      peer.Read();
    }
    return peer.closed;
  }

  // Does the version exchange every connection starts with. When the reply is missing or of
  // another type the expectation fails and a default summary is returned, so tests that expect a
  // refusal send kHello themselves.
  SessionSummary Hello(Peer& peer) {
    peer.Send(Encode(kHello, kVersion));
    std::optional<Message> reply = Await(peer);
    SessionSummary summary;
    EXPECT_TRUE(reply && reply->type == kSession && DecodeSummary(reply->body, summary));
    return summary;
  }

  // Sends everything the door needs to know about the terminal first, then kAttach with the
  // slave's descriptor riding on it. The reply is returned unjudged, kAttached or kRefused, for
  // the test to check. Only the terminal held in the fixture's pty is drained, so tests that look
  // at drawn must pass that one.
  std::optional<Message> Attach(Peer& peer, Pty& tty, const std::string& type = "xterm",
                                const std::string& codeset = "UTF-8") {
    Hello(peer);
    peer.Send(Encode(kTermType, type) + Encode(kCodeset, codeset) + EncodeWindowSize(25, 80));
    EXPECT_TRUE(SendWithDescriptor(peer.fd, Encode(kAttach), tty.slave));
    return Await(peer);
  }

  // The endpoint still serves: a new peer is answered, and nothing is
  // attached unless expected.
  void StillServes() {
    // The peer must count as a user who is let in, so a test that changed next_peer_uid has to set
    // it back before calling this.
    Peer peer(endpoint->Name());
    EXPECT_EQ(Hello(peer).caller, "JOHN DOE");
  }

  // Ends the endpoint while the hooks, the pty and the directory are still there. Left to the
  // members' reverse order of destruction, the pty would go first.
  void TearDown() override { endpoint.reset(); }

  std::string Directory() const { return places->path() + "/hingework"; }

  std::unique_ptr<fake::TempDir> places;
  ConsoleEndpoint::Hooks hooks;

  // The caller's line and the signal flags the shell's wait watches.
  fake::World world;
  // An invented user for the credentials check. Ownership on disk follows the process's real user,
  // which is why the directory tests use geteuid() instead.
  uint32_t own_uid = 1000;
  uint32_t next_peer_uid = 1000;
  bool caller_line = false;
  std::unique_ptr<ConsoleEndpoint> endpoint;
  // The terminal the endpoint last handed to use_terminal, null after stop_terminal; it is the
  // endpoint's and must not be used after a detach.
  Terminal* in_use = nullptr;
  int uses = 0;
  int stops = 0;
  std::unique_ptr<Pty> pty;
  std::string drawn;
};

// The number after the dot is the instance. The fixture holds node7.0, so a second endpoint for
// node 7 has to move on to 1.
TEST_F(ConsoleEndpointTest, ListensOnTheFirstFreeInstanceAndSaysWhatTheSessionIs) {
  EXPECT_EQ(endpoint->Name(), Directory() + "/node7.0");
  struct stat st {};
  ASSERT_EQ(stat(Directory().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(endpoint->Troubles().empty());
  ConsoleEndpoint second(hooks);
  ASSERT_TRUE(second.Listen(kNode));
  EXPECT_EQ(second.Instance(), 1) << "two sessions on one node";

  Peer peer(endpoint->Name());
  const SessionSummary s = Hello(peer);
  // The describe hook says 99, so 7 here proves that the endpoint filled in its own node.
  EXPECT_EQ(s.node, kNode);
  EXPECT_EQ(s.instance, 0);
  EXPECT_EQ(s.pid, getpid());
  EXPECT_EQ(s.caller, "JOHN DOE");
  EXPECT_EQ(s.minutes_left, 42);
  EXPECT_FALSE(s.attached);
}

// The fixture already holds instance 0, so the loop's 150 endpoints must get exactly 1 to 150.
TEST_F(ConsoleEndpointTest, NamesHaveNoBoundAndOneLeftBehindIsTakenOverButNotOneInUse) {
  std::vector<std::unique_ptr<ConsoleEndpoint>> more;
  for (int i = 1; i <= 150; ++i) {
    more.push_back(std::make_unique<ConsoleEndpoint>(hooks));
    ASSERT_TRUE(more.back()->Listen(kNode)) << i;
    EXPECT_EQ(more.back()->Instance(), i);
  }
  // A door killed leaves its name: a socket nobody listens on.
  const std::string left = Directory() + "/node8.0";
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, left.data(), left.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() creates the name in the file system, and closing the descriptor does not remove it.
    // With no listen() in between, this is the state a killed door leaves.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  ConsoleEndpoint next(hooks);
  ASSERT_TRUE(next.Listen(8));
  // Instance 0 shows that the dead name was taken over; skipping it would have given 1.
  EXPECT_EQ(next.Instance(), 0);
  Peer peer(next.Name());
  EXPECT_GE(peer.fd, 0) << "the name taken over is this door's now";
  // A door that ends removes its name, and only its own.
  more.back().reset();
  EXPECT_FALSE(std::filesystem::exists(Directory() + "/node7.150"));
  EXPECT_TRUE(std::filesystem::exists(Directory() + "/node7.149"));
}

// Each case builds a directory layout, then checks whether Listen succeeds, where the socket ends
// up and the exact number and wording of the troubles.
TEST_F(ConsoleEndpointTest, OnlyAnOwnDirectoryOfMode0700IsTakenAndEveryRefusalIsTold) {
  endpoint.reset();
  const std::string run = places->path() + "/run";
  const std::string uid = std::to_string(geteuid());
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string listens_in;             // "" when no console can be offered
    std::vector<std::string> troubles;  // what each trouble says, in order
    bool needs_root;
  } cases[] = {
      {"the runtime directory's own", [] {}, Directory(), {}, false},
      {"a runtime directory left open falls back to the run directory",
       [&] {
         std::filesystem::create_directory(Directory());
         chmod(Directory().c_str(), 0755);
         std::filesystem::create_directory(run);
         chmod(run.c_str(), 01777);
       },
       run + "/" + uid,
       {"has mode 0755, not 0700: refused"},
       false},
      {"a name taken in the run directory gets a directory beside it",
       [&] {
         std::filesystem::create_directory(run);
         chmod(run.c_str(), 01777);
         // The link puts something that is not a directory of one's own at the expected name, so
         // the door has to make one beside it. The expected path ends at the dot because what
         // follows is not known beforehand.
         symlink(places->path().c_str(), (run + "/" + uid).c_str());
       },
       run + "/" + uid + ".",
       {"is a link or no directory; the console is offered in " + run + "/" + uid + "."},
       false},
      {"a directory another user made at the name",
       [&] {
         std::filesystem::create_directory(run);
         chmod(run.c_str(), 01777);
         mkdir((run + "/" + uid).c_str(), 0700);
         chown((run + "/" + uid).c_str(), 65534, 65534);
       },
       run + "/" + uid + ".",
       {"is owned by user 65534, not by user " + uid},
       true},
      {"a run directory open to all without the sticky bit",
       [&] {
         std::filesystem::create_directory(run);
         chmod(run.c_str(), 0777);
       },
       "",
       {"is open to other users without the sticky bit; nobody can attach to node 7"},
       false},
      {"no run directory",
       [] {},
       "",
       {"cannot be used: No such file or directory; nobody can attach to node 7"},
       false},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    if (c.needs_root && geteuid() != 0) continue;
    // Both trees go before prepare runs, so that no case inherits a mode, link or owner from the
    // one before.
    std::filesystem::remove_all(Directory());
    std::filesystem::remove_all(run);
    const bool runtime = n == 0;
    // Only the first two cases have a runtime directory: the first uses it, the second finds it
    // refused. For the others it is empty, which leaves the run directory as the only choice.
    hooks.places.runtime_dir = runtime || n == 1 ? places->path() : "";
    hooks.places.run_dir = run;
    c.prepare();
    ConsoleEndpoint door(hooks);
    EXPECT_EQ(door.Listen(kNode), !c.listens_in.empty()) << c.what;
    ASSERT_EQ(door.Troubles().size(), c.troubles.size()) << c.what;
    for (size_t i = 0; i < c.troubles.size(); ++i) {
      EXPECT_NE(door.Troubles()[i].why.find(c.troubles[i]), std::string::npos)
          << c.what << ": " << door.Troubles()[i].why;
    }
    if (c.listens_in.empty()) continue;
    // Only the beginning is compared, since the socket's name follows the directory and a
    // directory made beside a taken name has an ending of its own.
    EXPECT_EQ(door.Name().substr(0, c.listens_in.size()), c.listens_in) << c.what;
    Peer peer(door.Name());
  }
  hooks.places.runtime_dir = places->path();
}

TEST_F(ConsoleEndpointTest, TheKernelTurnsOtherUsersAwayBeforeTheDoorSeesThem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user is no longer root, setgid would be refused. Exit code 2
    // means the change of user failed, 1 that a connect did anything other than fail with EACCES.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    for (int i = 0; i < 200; ++i) {
      if (ConnectPath(endpoint->Name()) >= 0 || errno != EACCES) _exit(1);
    }
    // _exit skips the destructors and exit handlers the child inherited from the test process,
    // which would otherwise act on the parent's files.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user's connect() was not refused";
  // The first descriptor is the listener. With a timeout of 0, a result of 0 means that no
  // connection is waiting, so the 200 attempts never reached the door.
  pollfd p{endpoint->WaitFds()[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the door was woken";
  StillServes();
}

// The pairs are the door's user and the peer's. With 1000 and 1001 the peer is refused and told
// that the console is open only to user 1000 and root; with 0 and 65534 a door run by root turns
// an ordinary user away.
TEST_F(ConsoleEndpointTest, OnlyItsOwnUserAndRootAreLetIn) {
  struct Case {
    uint32_t own, peer;
    bool let_in;
  } cases[] = {{1000, 1000, true}, {1000, 0, true}, {1000, 1001, false}, {0, 0, true}, {0, 65534, false}};
  for (const Case& c : cases) {
    // The order counts: the old endpoint goes, own_uid changes, and only then does SetUp copy it
    // into the hooks.
    TearDown();
    own_uid = c.own;
    SetUp();
    next_peer_uid = c.peer;
    Peer peer(endpoint->Name());
    peer.Send(Encode(kHello, kVersion));
    std::optional<Message> reply = Await(peer);
    ASSERT_TRUE(reply) << c.own << " " << c.peer;
    if (c.let_in) {
      EXPECT_EQ(reply->type, kSession);
    } else {
      EXPECT_EQ(reply->type, kRefused);
      EXPECT_NE(reply->body.find("open only to user " + std::to_string(c.own) + " and root"), std::string::npos)
          << reply->body;
      EXPECT_TRUE(Closed(peer));
    }
    next_peer_uid = c.own;
    StillServes();
  }
}

TEST_F(ConsoleEndpointTest, GarbageIsRefusedWithoutHarmToTheSession) {
  const std::string cases[] = {
      "GET / HTTP/1.0\r\n\r\n",
      std::string("\0\0\0\0", 4),
      Encode(kTermType, "xterm"),                        // before hello
      Encode(kHello, "2"),                               // another version
      Encode(kHello, kVersion) + Encode(kSession, "x"),  // the door's own type
      Encode(kHello, kVersion) + "T" + std::string("\xff\xff", 2),
      Encode(kHello, kVersion) + Encode(kWindowSize, "ab"),
      Encode(kHello, kVersion) + Encode(kShellDone),  // no shell is running
      Encode(kHello, kVersion) + Encode(kAttach),     // no terminal with it
  };
  for (const std::string& garbage : cases) {
    Peer peer(endpoint->Name());
    peer.Send(garbage);
    // Cases that start with a good hello get a kSession reply before the refusal, so every message
    // up to the close is read and one refusal among them is enough.
    bool refused = false;
    while (std::optional<Message> m = Await(peer)) refused = refused || m->type == kRefused;
    EXPECT_TRUE(refused) << garbage;
    EXPECT_TRUE(Closed(peer)) << garbage;
    EXPECT_FALSE(endpoint->Attached());
    StillServes();
  }

  // A descriptor that comes with garbage is not kept.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  {
    Peer peer(endpoint->Name());
    ASSERT_TRUE(SendWithDescriptor(peer.fd, "garbage", pipe_fds[1]));
    EXPECT_TRUE(Closed(peer));
  }
  // The test's own write end has to go first. After that the read end reports a hang-up only if no
  // other copy is open, so poll returning 1 proves that the endpoint closed the one it received.
  close(pipe_fds[1]);
  pollfd p{pipe_fds[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 1000), 1) << "the door still holds the pipe's other end";
  close(pipe_fds[0]);
  EXPECT_EQ(endpoint->WaitFds().size(), 1u) << "only the listener is watched";
}

TEST_F(ConsoleEndpointTest, APeerThatGoesAtAnyStepLeavesNothingBehind) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::vector<std::function<void(Peer&)>> steps = {
      [](Peer&) {},                   // connects and goes
      [](Peer& p) { p.Send("T"); },   // half a message
      [this](Peer& p) { Hello(p); },  // after the hello
      [&](Peer& p) {                  // with a terminal, before attaching
        Hello(p);
        SendWithDescriptor(p.fd, Encode(kTermType, "xterm"), pipe_fds[1]);
      },
  };
  for (auto& step : steps) {
    {
      Peer peer(endpoint->Name());
      // The pump before the step lets the endpoint accept the connection, and the one after lets
      // it take in what the step sent, so the peer leaves in the middle of the exchange and not
      // before it began.
      Pump();
      step(peer);
      Pump();
    }
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_EQ(endpoint->WaitFds().size(), 1u);
    EXPECT_FALSE(endpoint->Attached());
  }
  close(pipe_fds[1]);
  pollfd p{pipe_fds[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 1000), 1) << "the descriptor of a peer that went is still held";
  close(pipe_fds[0]);
  StillServes();
}

TEST_F(ConsoleEndpointTest, AnAttachedTerminalGivesTheKeysAndFollowsItsWindowSize) {
  pty = std::make_unique<Pty>();
  Peer peer(endpoint->Name());
  std::optional<Message> reply = Attach(peer, *pty);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->type, kAttached) << reply->body;
  ASSERT_TRUE(endpoint->Attached());
  EXPECT_EQ(uses, 1);
  Drain();
  EXPECT_NE(drawn.find("THE CALLER'S SCREEN"), std::string::npos);
  EXPECT_NE(drawn.find("Ctrl-]=Detach"), std::string::npos) << "how to let go, in the status lines";
  EXPECT_FALSE(SameModes(pty->Modes(), Pty(25, 80).Modes())) << "the door's raw mode";

  // Writing to the master is typing on the terminal. ReadKey does not wait for a key here, so the
  // loop gives it up to 100 tries, 2 ms apart.
  ASSERT_EQ(write(pty->master, "x", 1), 1);
  std::string key;
  for (int i = 0; i < 100 && key.empty(); ++i) {
    std::this_thread::sleep_for(2ms);
    key = endpoint->ReadKey();
  }
  EXPECT_EQ(key, "x");
  EXPECT_GE(endpoint->PollFd(), 0) << "a wait watches the attached terminal";

  // The terminal's own size wins; where it reports none, the size sent.
  struct Case {
    // The notice gives columns before rows: 20 rows of 60 columns read as "60x20". In the second
    // case the device says 0 by 0, so the 22 by 70 from the message is what appears, as "70x22".
    int device_rows, device_cols, sent_rows, sent_cols;
    const char* notice;
  } cases[] = {
      {20, 60, 20, 60, "this terminal is 60x20"},
      {0, 0, 22, 70, "this terminal is 70x22"},
      {30, 100, 30, 100, nullptr},
  };
  for (const Case& c : cases) {
    pty->SetSize(c.device_rows, c.device_cols);
    peer.Send(EncodeWindowSize(c.sent_rows, c.sent_cols));
    for (int i = 0; i < 5; ++i) Pump();
    // Cleared after the new size has been served, so the text looked for below must come from the
    // paint that follows and not from an earlier one.
    drawn.clear();
    in_use->Paint(platform::console());
    Drain();
    EXPECT_NE(drawn.find("THE CALLER'S SCREEN"), std::string::npos) << "a resize repaints everything";
    if (c.notice != nullptr) {
      EXPECT_NE(drawn.find(c.notice), std::string::npos) << drawn;
    } else {
      EXPECT_EQ(drawn.find("The console needs"), std::string::npos) << drawn;
    }
  }
  EXPECT_TRUE(endpoint->Attached());
}

TEST_F(ConsoleEndpointTest, TheAttachedTerminalTakesTheCharsetItsCommandSent) {
  // In CP437 these bytes are the top of a double-lined box and three shades. The box's corner,
  // 0xC9, becomes E2 95 94 in UTF-8, which is the sequence searched for below.
  platform::console().WriteAt(2, 1, "\xC9\xCD\xBB \xB0\xB1\xB2", 15, 1);
  for (const char* codeset : {"UTF-8", "ANSI_X3.4-1968"}) {
    pty = std::make_unique<Pty>();
    drawn.clear();
    Peer peer(endpoint->Name());
    ASSERT_EQ(Attach(peer, *pty, "xterm", codeset)->type, kAttached);
    Drain();
    const bool utf8 = std::string(codeset) == "UTF-8";
    EXPECT_EQ(in_use->GetCharset(), utf8 ? Charset::kUtf8 : Charset::kOther) << codeset;
    EXPECT_EQ(drawn.find("\xE2\x95\x94") != std::string::npos, utf8) << codeset << ": the box's corner as Unicode";
    if (!utf8) {
      for (char c : drawn) ASSERT_LT(static_cast<uint8_t>(c), 0x80) << "a terminal that is not UTF-8 gets ASCII only";
    }
    // The first peer must be gone and served before the next round, or the second attach would be
    // refused because a sysop is already attached.
    peer.Close();
    Pump();
    ASSERT_FALSE(endpoint->Attached());
  }
}

TEST_F(ConsoleEndpointTest, CtrlRightBracketDetachesAndPutsTheTerminalBack) {
  pty = std::make_unique<Pty>();
  const termios before = pty->Modes();
  Peer peer(endpoint->Name());
  ASSERT_EQ(Attach(peer, *pty)->type, kAttached);
  // 0x1d is what a terminal sends for Ctrl-]: the code of ], 0x5d, with only its low five bits
  // kept.
  ASSERT_EQ(write(pty->master, "\x1d", 1), 1);
  std::vector<std::string> keys;
  // The key is seen only when ReadKey reads the terminal, so the loop keeps reading until the
  // endpoint lets go and collects whatever is passed on meanwhile.
  for (int i = 0; i < 100 && endpoint->Attached(); ++i) {
    std::this_thread::sleep_for(2ms);
    if (std::string key = endpoint->ReadKey(); !key.empty()) keys.push_back(key);
  }
  EXPECT_FALSE(endpoint->Attached());
  EXPECT_EQ(keys, std::vector<std::string>{LetGoKey()}) << "Ctrl-] is the endpoint's own; the let-go key, once";
  EXPECT_EQ(endpoint->ReadKey(), "");
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(SameModes(pty->Modes(), before));
  std::optional<Message> last = Await(peer);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->type, kDetached);
  EXPECT_TRUE(Closed(peer));
  EXPECT_EQ(endpoint->PollFd(), -1);
}

TEST_F(ConsoleEndpointTest, AnAttachCommandKilledWhileAttachedDetachesAtOnce) {
  pty = std::make_unique<Pty>();
  const termios before = pty->Modes();
  {
    Peer peer(endpoint->Name());
    ASSERT_EQ(Attach(peer, *pty)->type, kAttached);
    EXPECT_TRUE(endpoint->PeerPresent());
  }
  // Before the door serves again, nothing more is to be drawn.
  EXPECT_FALSE(endpoint->PeerPresent());
  Pump();
  EXPECT_FALSE(endpoint->Attached());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(in_use, nullptr);
  EXPECT_TRUE(SameModes(pty->Modes(), before)) << "the door put the terminal back";
  EXPECT_EQ(endpoint->ReadKey(), LetGoKey()) << "a chat must hear the sysop has gone";
  EXPECT_EQ(endpoint->ReadKey(), "");

  // One left unread is not kept for the next sysop.
  {
    // This sysop attaches and goes without the let-go key being read. The next attach must discard
    // it, or the new sysop's first key would report a departure that is already over.
    Peer once(endpoint->Name());
    ASSERT_EQ(Attach(once, *pty)->type, kAttached);
  }
  Pump();
  Peer again(endpoint->Name());
  EXPECT_EQ(Attach(again, *pty)->type, kAttached) << "the node can be attached again";
  EXPECT_EQ(endpoint->ReadKey(), "");
}

// The limit is 1000 in each direction: 1000 by 1000 is taken, while 1001 is refused as rows and as
// columns. The larger pairs lie around 32767 and 32768, where a signed 16-bit number would turn
// negative, and at 65535, the largest unsigned one.
TEST_F(ConsoleEndpointTest, AWindowSizeOutOfRangeIsRefusedBeforeCursesSeesIt) {
  // A terminal that reports no size of its own: the size sent is the one used.
  struct Case {
    int rows, cols;
    bool taken;
  } cases[] = {{1000, 1000, true},    {1001, 80, false},     {25, 1001, false},
               {32767, 32767, false}, {32768, 32768, false}, {65535, 65535, false}};
  for (const Case& c : cases) {
    pty = std::make_unique<Pty>(0, 0);
    Peer peer(endpoint->Name());
    Hello(peer);
    peer.Send(Encode(kTermType, "xterm") + EncodeWindowSize(c.rows, c.cols));
    ASSERT_TRUE(SendWithDescriptor(peer.fd, Encode(kAttach), pty->slave));
    std::optional<Message> reply = Await(peer);
    ASSERT_TRUE(reply) << c.rows << "x" << c.cols;
    if (c.taken) {
      EXPECT_EQ(reply->type, kAttached) << reply->body;
      peer.Close();
      Pump();
      continue;
    }
    EXPECT_EQ(reply->type, kRefused);
    EXPECT_EQ(reply->body,
              "window size " + std::to_string(c.rows) + " x " + std::to_string(c.cols) + " is out of range");
    EXPECT_FALSE(endpoint->Attached());
  }
  // Only the 1000 by 1000 case may have reached the terminal hook; every refusal came before it.
  EXPECT_EQ(uses, 1);

  // Once attached, a size out of range lets go, saying why.
  pty = std::make_unique<Pty>(0, 0);
  Peer peer(endpoint->Name());
  ASSERT_EQ(Attach(peer, *pty)->type, kAttached);
  peer.Send(EncodeWindowSize(40000, 80));
  std::optional<Message> last = Await(peer);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->type, kDetached);
  EXPECT_EQ(last->body, "window size 40000 x 80 is out of range");
  StillServes();
}

TEST_F(ConsoleEndpointTest, ASecondAttachIsRefusedWithAMessage) {
  pty = std::make_unique<Pty>();
  Peer first(endpoint->Name());
  ASSERT_EQ(Attach(first, *pty)->type, kAttached);
  // A terminal of its own for the second peer, so that unchanged modes show the refusal came
  // before anything was done to it.
  Pty other;
  const termios before = other.Modes();
  Peer second(endpoint->Name());
  EXPECT_TRUE(Hello(second).attached);
  second.Send(Encode(kTermType, "xterm"));
  ASSERT_TRUE(SendWithDescriptor(second.fd, Encode(kAttach), other.slave));
  std::optional<Message> reply = Await(second);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->type, kRefused);
  EXPECT_NE(reply->body.find("already has a sysop attached"), std::string::npos);
  EXPECT_TRUE(SameModes(other.Modes(), before));
  EXPECT_TRUE(endpoint->PeerPresent()) << "the first stays attached";
  EXPECT_EQ(uses, 1);
}

TEST_F(ConsoleEndpointTest, AnUnusableTermOrTheCallersOwnLineIsRefused) {
  pty = std::make_unique<Pty>();
  const termios before = pty->Modes();
  {
    Peer peer(endpoint->Name());
    std::optional<Message> reply = Attach(peer, *pty, "no-such-terminal");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, kRefused);
    EXPECT_NE(reply->body.find("TERM=no-such-terminal"), std::string::npos) << reply->body;
  }
  caller_line = true;
  {
    Peer peer(endpoint->Name());
    std::optional<Message> reply = Attach(peer, *pty);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, kRefused);
    EXPECT_NE(reply->body.find("caller's line"), std::string::npos) << reply->body;
  }
  // Both refusals must come before the terminal is used: the hook was not called, the modes are as
  // they were and not a byte was drawn.
  EXPECT_EQ(uses, 0);
  EXPECT_TRUE(SameModes(pty->Modes(), before));
  EXPECT_TRUE(drawn.empty()) << "nothing is drawn on a terminal refused";
}

TEST_F(ConsoleEndpointTest, TheShellRunsInTheAttachCommandWhileTheDoorWaits) {
  pty = std::make_unique<Pty>();
  for (bool command_dies : {false, true}) {
    auto peer = std::make_unique<Peer>(endpoint->Name());
    ASSERT_EQ(Attach(*peer, *pty)->type, kAttached);
    std::string asked;
    // RunShell holds the test's thread until the wait ends, so the attach command needs a thread
    // of its own. Until the join only that thread touches the peer.
    std::thread attach_command([&] {
      // What the attach command does: runs the shell, then says so.
      while (peer->got.empty() && !peer->closed) {
        WaitReadable(peer->fd, 1000);
        peer->Read();
      }
      if (!peer->got.empty() && peer->got[0].type == kRunShell) asked = peer->got[0].body;
      if (command_dies) {
        peer->Close();
      } else {
        // The window size goes ahead of kShellDone because the window may have changed while the
        // shell had the terminal.
        peer->Send(EncodeWindowSize(25, 80) + Encode(kShellDone));
      }
    });
    EXPECT_TRUE(endpoint->RunShell("Sysop shell: type exit"));
    attach_command.join();
    char cwd[4096];
    // The body of kRunShell is the door's working directory, so that the shell can start where the
    // door is.
    EXPECT_EQ(asked, getcwd(cwd, sizeof cwd));
    Drain();
    EXPECT_NE(drawn.find("Sysop shell: type exit"), std::string::npos);
    EXPECT_EQ(endpoint->Attached(), !command_dies);
    peer.reset();
    Pump();
    EXPECT_FALSE(endpoint->Attached());
  }
  // One stop for each round, whether the endpoint let go during the wait because the command died
  // or at the pump after the peer closed.
  EXPECT_EQ(stops, 2);
}

// What ends a session ends the door's wait for the attach command's shell
// at once; that shell goes on, nothing more is drawn on its terminal, and
// the command hears that the session has ended.
TEST_F(ConsoleEndpointTest, ASigtermOrAHangUpEndsTheWaitForTheShellAtOnce) {
  // Without the handlers SIGTERM and SIGHUP would have their default effect and end the test
  // process.
  platform::InstallSignalHandlers(false);
  pty = std::make_unique<Pty>();
  struct Case {
    const char* what;
    std::function<void(fake::World&)> end;
    bool while_waiting;  // else before: the fake line's hang-up wakes no poll
  };
  const Case cases[] = {
      {"SIGTERM", [](fake::World&) { kill(getpid(), SIGTERM); }, true},
      {"SIGHUP", [](fake::World&) { kill(getpid(), SIGHUP); }, true},
      {"the caller hangs up", [](fake::World& w) { w.line.HangUpAt(w.Now()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A flag still set from the case before would end this wait at once, and the case would pass
    // without its own event.
    platform::ResetSignalFlags();
    world.line.Open({});
    world.line.HangUpAt(-1);
    auto peer = std::make_unique<Peer>(endpoint->Name());
    ASSERT_EQ(Attach(*peer, *pty)->type, kAttached);
    std::atomic<bool> returned{false};
    bool shell_done_needed = false;
    std::thread attach_command([&] {
      while (peer->got.empty() && !peer->closed) {
        WaitReadable(peer->fd, 1000);
        peer->Read();
      }
      EXPECT_EQ(peer->got.front().type, kRunShell);
      peer->got.erase(peer->got.begin());
      // Sent only after kRunShell has arrived, so the door has already handed the terminal over
      // when the signal comes.
      if (c.while_waiting) c.end(world);
      // Against a hang only: a wait that does not end for it ends here.
      for (int i = 0; i < 100 && !returned; ++i) std::this_thread::sleep_for(50ms);
      if (!returned) {
        shell_done_needed = true;
        peer->Send(Encode(kShellDone));
      }
    });
    if (!c.while_waiting) c.end(world);
    EXPECT_TRUE(endpoint->RunShell("Sysop shell: type exit"));
    // Set before the join: the helper looks at it every 50 ms, and left unset it would wait out
    // its 5 seconds and then send the kShellDone this test must do without.
    returned = true;
    attach_command.join();
    EXPECT_FALSE(shell_done_needed);
    Drain();
    const size_t drawn_before = drawn.size();
    ASSERT_TRUE(endpoint->Attached());
    // Gives the paint something new to draw, so that an unchanged length of drawn means the
    // terminal was left alone and not merely that the screen was the same.
    platform::console().Write("MORE FOR THE CALLER");
    in_use->Paint(platform::console());
    Drain();
    EXPECT_EQ(drawn.size(), drawn_before) << "drawn over the shell";
    endpoint->Detach("the session has ended");
    std::optional<Message> last = Await(*peer);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->type, kDetached);
    EXPECT_EQ(last->body, "the session has ended");
  }
  // The flags belong to the process, so they are cleared for the tests that run after this one.
  platform::ResetSignalFlags();
}

}  // namespace
