// The caller's side gets time to take the last message before the program
// ends: on a socket or a pipe until its queue is empty (at most 2 s), on a
// pty, where the bytes still unread cannot be seen, until 250 ms after the
// last write; nothing after a hang-up or a signal to go. First the rule as a
// table, then the waits on real descriptors, whose only time checks are
// lower bounds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/line.h"
#include "platform/linux/line_fd.h"
#include "platform/signals.h"

namespace {

using namespace std::chrono_literals;
using platform::ReaderView;

TEST(LetTheReaderTake, WaitsOnlyWhereAReaderMayStillBeTaking) {
  struct Case {
    const char* what;
    ReaderView view;
    bool hung_up;
    int64_t ms_since_write, queued, ms_waited;
    int64_t wait;  // -1: some, at most the queue's next look
  } cases[] = {
      {"a pty just written", ReaderView::kBlind, false, 0, 0, 0, 250},
      {"a pty written 100 ms ago", ReaderView::kBlind, false, 100, 0, 0, 150},
      {"a pty after a goodbye pause", ReaderView::kBlind, false, 250, 0, 0, 0},
      {"a pty whose caller hung up", ReaderView::kBlind, true, 0, 0, 0, 0},
      {"a socket with bytes queued", ReaderView::kQueue, false, 0, 80, 0, -1},
      {"a socket whose queue is empty", ReaderView::kQueue, false, 0, 0, 0, 0},
      {"a socket whose reader stalls 2 s", ReaderView::kQueue, false, 2000, 80, 2000, 0},
      {"a socket whose caller hung up", ReaderView::kQueue, true, 0, 80, 0, 0},
      {"a file", ReaderView::kNone, false, 0, 0, 0, 0},
      {"nothing written", ReaderView::kBlind, false, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t wait = platform::MsToLetTheReaderTake(c.view, c.hung_up, c.ms_since_write, c.queued, c.ms_waited);
    if (c.wait >= 0) {
      EXPECT_EQ(wait, c.wait);
    } else {
      EXPECT_GT(wait, 0);
      EXPECT_LE(wait, 2000 - c.ms_waited);
    }
  }
}

// The door's end of a kernel pair on an FdLine, opened as a BBS hands it
// over, and the caller's end.
class Pair {
 public:
  enum Kind { kSocket, kPty };
  explicit Pair(Kind kind) {
    if (kind == kSocket) {
      int fds[2];
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      door_ = fds[0];
      caller_ = fds[1];
    } else {
      EXPECT_EQ(openpty(&caller_, &door_, nullptr, nullptr, nullptr), 0);
    }
    line_ = std::make_unique<platform::FdLine>(door_, door_);
    EXPECT_EQ(line_->Open({}), platform::kDriverPresent);
  }
  ~Pair() {
    line_.reset();
    close(door_);
    HangUp();
    platform::ResetSignalFlags();
  }
  platform::FdLine& line() { return *line_; }
  int caller() const { return caller_; }
  int door() const { return door_; }
  void HangUp() {
    if (caller_ >= 0) close(caller_);
    caller_ = -1;
  }
  std::string Read(size_t count) {
    std::string got(count, '\0');
    size_t have = 0;
    while (have < count) {
      const ssize_t n = read(caller_, got.data() + have, count - have);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    got.resize(have);
    return got;
  }

 private:
  int door_ = -1;
  int caller_ = -1;
  std::unique_ptr<platform::FdLine> line_;
};

int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

void InstallDoorSignals() {
  static bool installed = [] {
    platform::InstallSignalHandlers(false);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    return true;
  }();
  (void)installed;
}

// The reader, modelled on a BBS's copier that looks at its child before it
// reads, takes the farewell only later: the door waits until it has.
TEST(FdLineDrain, ASocketWaitsUntilTheReaderHasTakenItAll) {
  InstallDoorSignals();
  Pair pair(Pair::kSocket);
  const std::string farewell = "Please wait while The Board reloads. ";
  pair.line().Send(farewell);
  pair.line().Close();  // as the session's end closes it
  const auto start = std::chrono::steady_clock::now();
  std::future<std::string> reader = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(100ms);
    return pair.Read(farewell.size());
  });
  EXPECT_TRUE(pair.line().Drain());
  EXPECT_GE(MsSince(start), 100);
  int queued = -1;
  ASSERT_EQ(ioctl(pair.door(), TIOCOUTQ, &queued), 0);
  EXPECT_EQ(queued, 0) << "the door went on before the reader took it";
  EXPECT_EQ(reader.get(), farewell);
}

TEST(FdLineDrain, ASocketWhoseReaderStallsIsGivenUpAfterTwoSeconds) {
  InstallDoorSignals();
  Pair pair(Pair::kSocket);
  pair.line().Send("nobody reads this");
  const auto start = std::chrono::steady_clock::now();
  std::future<bool> drained = std::async(std::launch::async, [&] { return pair.line().Drain(); });
  ASSERT_EQ(drained.wait_for(60s), std::future_status::ready) << "it waited for a reader who never reads";
  EXPECT_TRUE(drained.get());
  EXPECT_GE(MsSince(start), 1990);  // less the clocks' rounding
}

// A pty shows nothing of what the other side has read: the door gives it a
// quarter of a second after the last write, unless a pause already did.
TEST(FdLineDrain, APtyIsGivenAQuarterOfASecondAfterTheLastWrite) {
  InstallDoorSignals();
  Pair pair(Pair::kPty);
  const auto written = std::chrono::steady_clock::now();
  pair.line().Send("line: the drop file ends at line 10");
  EXPECT_TRUE(pair.line().Drain());
  EXPECT_GE(MsSince(written), 245);

  pair.line().Send("Sorry, but your time has expired!");
  std::this_thread::sleep_for(300ms);  // a goodbye pause
  EXPECT_FALSE(pair.line().Drain());
}

// Nothing is awaited for a caller who is gone or a node told to go, nor
// where nothing was sent, nor on a line put back already.
TEST(FdLineDrain, NothingIsAwaitedAfterAHangUpOrASignalToGo) {
  InstallDoorSignals();
  struct Case {
    const char* what;
    Pair::Kind kind;
    std::function<void(Pair&)> before;
    bool send = true;
  } cases[] = {
      {"a pty's caller hung up", Pair::kPty, [](Pair& p) { p.HangUp(); }},
      {"a socket's caller hung up", Pair::kSocket, [](Pair& p) { p.HangUp(); }},
      {"a socket's caller shut its end", Pair::kSocket, [](Pair& p) { shutdown(p.caller(), SHUT_WR); }},
      {"SIGHUP", Pair::kPty, [](Pair&) { platform::SimulateHangup(); }},
      {"SIGTERM", Pair::kSocket, [](Pair&) { platform::SimulateTerminate(); }},
      {"nothing sent", Pair::kPty, [](Pair&) {}, false},
      {"released", Pair::kSocket, [](Pair& p) { p.line().Release(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair(c.kind);
    if (c.send) pair.line().Send("Thank you for using ZENTHARO");
    c.before(pair);
    EXPECT_FALSE(pair.line().Drain());
  }
}

// Standard error gets the same: a failure line on the BBS's pty reaches the
// caller whole.
TEST(FdLineDrain, AnyDescriptorWrittenLast) {
  InstallDoorSignals();
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const auto written = std::chrono::steady_clock::now();
  ASSERT_EQ(write(slave, "x\n", 2), 2);
  EXPECT_TRUE(platform::LetTheReaderTake(slave, slave, platform::MonotonicMs()));
  EXPECT_GE(MsSince(written), 245);
  EXPECT_FALSE(platform::LetTheReaderTake(slave, slave, -1));
  close(master);
  EXPECT_FALSE(platform::LetTheReaderTake(slave, slave, platform::MonotonicMs()));
  close(slave);
}

}  // namespace
