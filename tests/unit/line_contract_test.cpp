// One contract for every transport of the caller's line: the fake the
// framework tests run on, the inherited line over a socket pair and over a
// pty (the door holding the slave as a BBS hands it over, the test playing
// the caller on the master), and the installed SystemLine passing through to
// it. Then what only the inherited line decides: which descriptors count as
// a caller.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/line.h"
#include "platform/line_filter.h"
#include "platform/linux/line_fd.h"
#include "platform/linux/line_system.h"
#include "platform/linux/process_linux.h"
#include "platform/signals.h"
#include "platform/utf8_decoder.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace std::chrono_literals;
using platform::kDriverPresent;
using platform::Line;

// Real transports deliver through the kernel (a pty through a work queue),
// so what the caller does shows at the door's end a moment later.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds patience = 20000ms) {
  auto until = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string Receive(Line& line, size_t count) {
  std::string got;
  while (got.size() < count && Eventually([&] { return line.ByteWaiting(); })) {
    got += static_cast<char>(line.ReceiveByte());
  }
  return got;
}

// Every byte value, over and over: a send that loses, reorders or
// translates anything shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

constexpr size_t kLargeSend = 4u << 20;

// What the door opens: the inherited line (SystemLine picks its transport
// from this; the others take any settings).
platform::LineSettings Inherited() {
  platform::LineSettings settings;
  settings.fossil = true;
  return settings;
}

// A line and the caller at its other end.
class Rig {
 public:
  virtual ~Rig() = default;
  virtual Line& line() = 0;
  virtual void CallerWrites(const std::string& bytes) = 0;
  // Up to `count` bytes the door sent, waiting `patience` for each piece.
  virtual std::string CallerReads(size_t count, std::chrono::milliseconds patience = 20000ms) = 0;
  virtual void CallerHangsUp() = 0;
  // `count` bytes, read in small pieces with pauses while the door sends.
  virtual std::future<std::string> CallerReadsSlowly(size_t count) = 0;
  // The caller takes `count` bytes of a send and hangs up in its middle.
  virtual void CallerHangsUpAfter(size_t count) = 0;
  // The descriptor the door holds, -1 for the fake.
  virtual int door_fd() const { return -1; }
  // Whether a send can stall on a kernel buffer.
  virtual bool blocks() const { return true; }
};

class FakeRig : public Rig {
 public:
  FakeRig() { world_.line.Open(Inherited()); }
  Line& line() override { return world_.line; }
  void CallerWrites(const std::string& bytes) override { world_.line.CallerSends(world_.Now(), bytes); }
  std::string CallerReads(size_t count, std::chrono::milliseconds) override {
    std::string got = world_.line.sent.substr(read_, count);
    read_ += got.size();
    return got;
  }
  void CallerHangsUp() override { world_.line.HangUpAt(world_.Now()); }
  std::future<std::string> CallerReadsSlowly(size_t count) override {
    return std::async(std::launch::deferred, [this, count] { return CallerReads(count, 0ms); });
  }
  // The fake sends a whole string at one instant: a hang-up can come before
  // a send, not in its middle.
  void CallerHangsUpAfter(size_t) override { CallerHangsUp(); }
  bool blocks() const override { return false; }

 private:
  fake::World world_;
  size_t read_ = 0;
};

// The caller on a descriptor of its own: a socket or a pty master.
class KernelRig : public Rig {
 public:
  ~KernelRig() override {
    if (reader_.valid()) reader_.wait();
    if (caller_fd_ >= 0) close(caller_fd_);
  }

  void CallerWrites(const std::string& bytes) override {
    const std::string wire = ToWire(bytes);
    ASSERT_EQ(write(caller_fd_, wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
  }

  std::string CallerReads(size_t count, std::chrono::milliseconds patience) override {
    std::string got;
    char piece[65536];
    while (got.size() < count) {
      pollfd ready{caller_fd_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(patience.count())) <= 0) break;
      ssize_t n = read(caller_fd_, piece, std::min(sizeof piece, count - got.size()));
      if (n <= 0) break;
      got += FromWire(piece, static_cast<size_t>(n));
    }
    return got;
  }

  void CallerHangsUp() override {
    close(caller_fd_);
    caller_fd_ = -1;
  }

  std::future<std::string> CallerReadsSlowly(size_t count) override {
    return std::async(std::launch::async, [this, count] {
      std::string got;
      char piece[4096];
      int reads = 0;
      while (got.size() < count) {
        pollfd ready{caller_fd_, POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0) break;
        ssize_t n = read(caller_fd_, piece, std::min(sizeof piece, count - got.size()));
        if (n <= 0) break;
        got += FromWire(piece, static_cast<size_t>(n));
        if (++reads % 8 == 0) std::this_thread::sleep_for(100us);
      }
      return got;
    });
  }

  void CallerHangsUpAfter(size_t count) override {
    reader_ = std::async(std::launch::async, [this, count] {
      CallerReads(count, 5000ms);
      CallerHangsUp();
    });
  }

 protected:
  // What the caller's side puts on the wire for its bytes, and makes of
  // what arrives: the bytes themselves, unless it speaks telnet.
  virtual std::string ToWire(const std::string& bytes) { return bytes; }
  virtual std::string FromWire(const char* data, size_t n) { return std::string(data, n); }

  int caller_fd_ = -1;
  std::future<void> reader_;
};

// An FdLine on the door's end of a kernel pair; the rig makes the pair.
class FdLineRig : public KernelRig {
 public:
  ~FdLineRig() override {
    line_.reset();
    close(door_fd_);
  }
  Line& line() override { return *line_; }
  int door_fd() const override { return door_fd_; }

 protected:
  void OpenDoorEnd() {
    line_ = std::make_unique<platform::FdLine>(door_fd_, door_fd_);
    EXPECT_EQ(line_->Open({}), kDriverPresent);
  }
  int door_fd_ = -1;

 private:
  std::unique_ptr<platform::FdLine> line_;
};

class SocketRig : public FdLineRig {
 public:
  SocketRig() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    door_fd_ = fds[0];
    caller_fd_ = fds[1];
    OpenDoorEnd();
  }
};

class PtyRig : public FdLineRig {
 public:
  PtyRig() {
    // openpty's slave comes in cooked mode, as a BBS hands it over.
    EXPECT_EQ(openpty(&caller_fd_, &door_fd_, nullptr, nullptr, nullptr), 0);
    OpenDoorEnd();
  }
};

// The installed line: every call and every notice passes through SystemLine.
class SystemLineRig : public KernelRig {
 public:
  explicit SystemLineRig(platform::LineSettings settings = Inherited()) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    door_fd_ = fds[0];
    caller_fd_ = fds[1];
    line_ = std::make_unique<platform::SystemLine>(door_fd_, door_fd_);
    EXPECT_EQ(line_->Open(settings), kDriverPresent);
  }
  ~SystemLineRig() override {
    line_.reset();
    close(door_fd_);
  }
  Line& line() override { return *line_; }
  int door_fd() const override { return door_fd_; }

 private:
  int door_fd_ = -1;
  std::unique_ptr<platform::SystemLine> line_;
};

// The installed line with its filters on, and a caller whose side speaks the
// same. Telnet (--telnet): every write comes with negotiation and a
// subnegotiation the door must take out, 0xFF goes as IAC IAC and CR as
// CR NUL; what the door sends has its 0xFF doubled. UTF-8 (--charset utf8):
// every byte travels as the UTF-8 of its CP437 character, both ways. With
// both, UTF-8 is inside telnet. The contract holds for the bytes as the two
// ends mean them.
class FilteredRig : public SystemLineRig {
 public:
  FilteredRig(bool telnet, bool utf8) : SystemLineRig(Settings(telnet, utf8)), telnet_(telnet), utf8_(utf8) {}

 private:
  static platform::LineSettings Settings(bool telnet, bool utf8) {
    platform::LineSettings settings = Inherited();
    settings.telnet = telnet;
    settings.charset = utf8 ? platform::LineCharset::kUtf8 : platform::LineCharset::kCp437;
    return settings;
  }
  std::string ToWire(const std::string& bytes) override {
    // WILL ECHO; SB TERMINAL-TYPE IS "xterm" with an escaped 0xFF, SE; NOP.
    std::string wire = telnet_ ? std::string("\xff\xfb\x01\xff\xfa\x18\x00xterm\xff\xff\xff\xf0\xff\xf1", 18) : "";
    for (char c : bytes) {
      const std::string_view form =
          utf8_ ? platform::Cp437Utf8(static_cast<uint8_t>(c), platform::ControlBytes::kTerminalControls)
                : std::string_view(&c, 1);
      for (char w : form) {
        wire += w;
        if (telnet_ && w == '\xff') wire += '\xff';
        if (telnet_ && w == '\r') wire += '\0';
      }
    }
    return wire;
  }
  std::string FromWire(const char* data, size_t n) override {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) {
      const bool iac = telnet_ && data[i] == '\xff';
      if (iac && pending_iac_) {
        pending_iac_ = false;
        continue;
      }
      pending_iac_ = iac;
      bytes += data[i];
    }
    if (!utf8_) return bytes;
    std::string decoded;
    decoder_.FeedAsCp437(bytes, decoded);
    return decoded;
  }
  const bool telnet_;
  const bool utf8_;
  bool pending_iac_ = false;
  platform::Utf8Decoder decoder_;
};

struct Transport {
  const char* name;
  std::function<std::unique_ptr<Rig>()> make;
};

void PrintTo(const Transport& transport, std::ostream* out) { *out << transport.name; }

// SIGPIPE ignored and the signal wake-up there, as in the door; ^C and
// SIGTERM keep ending the test binary.
void InstallDoorSignals() {
  static bool installed = [] {
    platform::InstallSignalHandlers(false);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    return true;
  }();
  (void)installed;
}

class LineContract : public testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    InstallDoorSignals();
    rig_ = GetParam().make();
  }
  void TearDown() override {
    rig_.reset();
    platform::ResetSignalFlags();
  }
  Rig& rig() { return *rig_; }
  Line& line() { return rig_->line(); }

 private:
  std::unique_ptr<Rig> rig_;
};

TEST_P(LineContract, ReceiveReturnsAtOnceWhenNothingWaits) {
  EXPECT_FALSE(line().ByteWaiting());
  EXPECT_EQ(line().ReceiveByte(), 0);
  EXPECT_FALSE(line().CarrierLost());
}

TEST_P(LineContract, BytesPassBothWaysUntranslated) {
  // CR, ^C, ^S, ^Q, NUL, DEL and high bytes are the caller's keys, not line
  // discipline; LF goes out without a CR.
  const std::string keys("a\r\n\x03\x13\x11\x00\x7f\xff\x1bz", 11);
  rig().CallerWrites(keys);
  EXPECT_EQ(Receive(line(), keys.size()), keys);
  EXPECT_FALSE(line().ByteWaiting());

  const std::string text("one\ntwo\r\n\x00\xff", 12);
  line().Send(text);
  EXPECT_EQ(rig().CallerReads(text.size()), text);
}

TEST_P(LineContract, ByteWaitingLeavesTheByte) {
  rig().CallerWrites("q");
  ASSERT_TRUE(Eventually([&] { return line().ByteWaiting(); }));
  EXPECT_TRUE(line().ByteWaiting());
  EXPECT_EQ(line().ReceiveByte(), 'q');
  EXPECT_FALSE(line().ByteWaiting());
}

TEST_P(LineContract, PushedBackBytesComeFirst) {
  line().PushBack('z');
  EXPECT_TRUE(line().ByteWaiting());
  rig().CallerWrites("bc");
  line().PushBack('a');
  EXPECT_EQ(Receive(line(), 4), "azbc");
}

TEST_P(LineContract, FlushReceiveDropsWhatWaits) {
  rig().CallerWrites("typed ahead");
  ASSERT_TRUE(Eventually([&] { return line().ByteWaiting(); }));
  line().FlushReceive();
  EXPECT_FALSE(line().ByteWaiting());
  rig().CallerWrites("y");
  EXPECT_EQ(Receive(line(), 1), "y");
}

TEST_P(LineContract, LargeSendArrivesWholeWhileTheCallerReadsSlowly) {
  const std::string text = Pattern(kLargeSend);
  std::future<std::string> caller = rig().CallerReadsSlowly(text.size());
  line().Send(text);
  std::string got = caller.get();
  ASSERT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text);
  EXPECT_FALSE(line().NoticePending());
}

// A screen file goes out as pieces sent ahead: kept and sent together, in
// order with everything else sent.
TEST_P(LineContract, PiecesSentAheadArriveWholeAndInOrder) {
  const std::string screen = Pattern(kLargeSend);
  std::string expected;
  const size_t bars = screen.size() / 256 / 1000;
  std::future<std::string> caller = rig().CallerReadsSlowly(screen.size() + bars + 3);
  for (size_t at = 0, n = 0; at < screen.size(); at += 256, ++n) {
    const std::string_view piece = std::string_view(screen).substr(at, 256);
    line().SendAhead(piece);
    expected += piece;
    if (n % 1000 == 999) {
      line().Send("|");  // an echo or a prompt between pieces
      expected += '|';
    }
  }
  line().Flush();
  line().Send("end");
  expected += "end";
  std::string got = caller.get();
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  EXPECT_FALSE(line().NoticePending());
}

TEST_P(LineContract, WhatIsKeptGoesOutAtClose) {
  line().SendAhead("kept");
  line().Close();
  EXPECT_EQ(rig().CallerReads(4), "kept");
}

TEST_P(LineContract, AHangUpWhilePiecesAreSentAheadDropsThemAndRaisesTheNotice) {
  line().ArmNotice();
  rig().CallerHangsUpAfter(64 * 1024);
  const std::string screen = Pattern(kLargeSend);
  for (size_t at = 0; at < screen.size(); at += 256) line().SendAhead(std::string_view(screen).substr(at, 256));
  line().Flush();  // returns: nothing waits for a caller who is gone
  EXPECT_TRUE(line().NoticePending());
}

TEST_P(LineContract, HangUpDuringSendEndsItAndRaisesTheArmedNotice) {
  struct Case {
    const char* name;
    bool arm;
    bool notice_off;
    bool raised;
  };
  const Case cases[] = {
      {"not armed", false, false, false},
      {"armed", true, false, true},
      {"armed, then off", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Rig> fresh = GetParam().make();
    Line& line = fresh->line();
    if (c.arm) line.ArmNotice();
    if (c.notice_off) line.NoticeOff();
    fresh->CallerHangsUpAfter(64 * 1024);
    line.Send(Pattern(kLargeSend));  // returns: it does not wait for ever
    EXPECT_EQ(line.NoticePending(), c.raised);
    EXPECT_TRUE(Eventually([&] { return line.CarrierLost(); }));
  }
}

TEST_P(LineContract, HangUpSeenWhileCheckingForAByteRaisesTheNotice) {
  line().ArmNotice();
  EXPECT_FALSE(line().CarrierLost());
  rig().CallerHangsUp();
  EXPECT_TRUE(Eventually([&] { return line().CarrierLost(); }));
  EXPECT_TRUE(Eventually([&] { return !line().ByteWaiting() && line().NoticePending(); }));
  line().ClearNotice();
  // Sending to a caller who is gone drops the bytes and says so again.
  line().Send("anyone?");
  EXPECT_TRUE(line().NoticePending());
}

// The idle re-initialisation closes and reopens the line: the descriptors
// stay in the door's raw mode throughout (a cooked window would echo the
// caller's keys and turn an Enter into LF), and bytes the caller types
// meanwhile arrive after the reopen as typed. Only Release, at the program's
// end, puts the BBS's settings back.
TEST_P(LineContract, CloseKeepsTheRawModeAndReleasePutsItBack) {
  const int fd = rig().door_fd();
  const bool tty = fd >= 0 && isatty(fd);
  struct stat st {};
  // A socket is never set non-blocking: the open file is the BBS's too, and
  // each call says not to wait.
  const bool socket = fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  const int flags_open = fd >= 0 ? fcntl(fd, F_GETFL) : 0;
  auto expect_raw = [&] {
    if (fd >= 0) {
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, socket ? 0 : O_NONBLOCK);
    }
    if (!tty) return;
    termios raw{};
    ASSERT_EQ(tcgetattr(fd, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  };

  line().Close();
  EXPECT_FALSE(line().IsOpen());
  EXPECT_EQ(line().PollFd(), -1);
  EXPECT_FALSE(line().CarrierLost());
  line().Send("unseen");
  EXPECT_EQ(rig().CallerReads(1, rig().blocks() ? 100ms : 0ms), "");
  if (fd >= 0) {
    ASSERT_NE(fcntl(fd, F_GETFL), -1) << "Close closed the BBS's descriptor";
  }
  expect_raw();
  rig().CallerWrites("1\r");
  // Nothing the caller typed is echoed back by a cooked pty.
  EXPECT_EQ(rig().CallerReads(1, rig().blocks() ? 100ms : 0ms), "");

  ASSERT_EQ(line().Open(Inherited()), kDriverPresent);
  EXPECT_TRUE(line().IsOpen());
  if (fd >= 0) {
    EXPECT_EQ(line().PollFd(), fd);
  }
  expect_raw();
  EXPECT_EQ(Receive(line(), 2), "1\r");
  line().Send("back\n");
  EXPECT_EQ(rig().CallerReads(5), "back\n");

  line().Release();
  EXPECT_FALSE(line().IsOpen());
  if (fd >= 0) {
    const int flags_released = fcntl(fd, F_GETFL);
    ASSERT_NE(flags_released, -1) << "Release closed the BBS's descriptor";
    EXPECT_EQ(flags_open & O_NONBLOCK, socket ? 0 : O_NONBLOCK);
    EXPECT_EQ(flags_released & O_NONBLOCK, 0);
  }
  if (tty) {
    termios cooked{};
    ASSERT_EQ(tcgetattr(fd, &cooked), 0);
    EXPECT_NE(cooked.c_lflag & ICANON, 0u);
  }
  // A line released opens again as at the start.
  ASSERT_EQ(line().Open(Inherited()), kDriverPresent);
  expect_raw();
}

// Runs `call`, which must return although the caller reads nothing. One
// that has not returned after a long while waits for the caller (a fault,
// not a slow machine): the caller then reads until it returns, and the test
// fails.
void ReturnsWhileNobodyReads(Rig& rig, const std::function<void()>& call) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(60s) == std::future_status::ready) return;
  ADD_FAILURE() << "it waited for the caller to read";
  while (done.wait_for(0ms) != std::future_status::ready) rig.CallerReads(1 << 16, 100ms);
}

// Blocking is what the fake cannot model: its sends never wait.
TEST_P(LineContract, TerminateEndsASendTheCallerStalls) {
  if (!rig().blocks()) GTEST_SKIP() << "the fake's sends never wait";
  std::thread sigterm([] {
    std::this_thread::sleep_for(100ms);
    platform::SimulateTerminate();
  });
  // Nobody reads: only the request ends it.
  ReturnsWhileNobodyReads(rig(), [this] { line().Send(Pattern(kLargeSend)); });
  sigterm.join();
  EXPECT_TRUE(platform::TerminateRequested());
  // Later sends that would wait drop instead; a request to go is no hang-up.
  ReturnsWhileNobodyReads(rig(), [this] { line().Send(Pattern(kLargeSend)); });
  EXPECT_FALSE(line().NoticePending());
}

TEST_P(LineContract, TerminateEndsPiecesSentAheadToACallerWhoStalls) {
  if (!rig().blocks()) GTEST_SKIP() << "the fake's sends never wait";
  std::thread sigterm([] {
    std::this_thread::sleep_for(100ms);
    platform::SimulateTerminate();
  });
  // Nobody reads: once enough is kept the line waits for room, and only the
  // request ends that.
  const std::string screen = Pattern(kLargeSend);
  ReturnsWhileNobodyReads(rig(), [&] {
    for (size_t at = 0; at < screen.size(); at += 256) line().SendAhead(std::string_view(screen).substr(at, 256));
  });
  sigterm.join();
  ReturnsWhileNobodyReads(rig(), [this] { line().Flush(); });
  EXPECT_FALSE(line().NoticePending());
}

TEST_P(LineContract, PollFdIsReadableWhenAByteArrives) {
  if (!rig().blocks()) GTEST_SKIP() << "the fake has no descriptor; its clock jumps instead";
  pollfd ready{line().PollFd(), POLLIN, 0};
  ASSERT_GE(ready.fd, 0);
  EXPECT_EQ(poll(&ready, 1, 0), 0);
  rig().CallerWrites("k");
  EXPECT_EQ(poll(&ready, 1, 20000), 1);
}

const Transport kTransports[] = {
    {"Fake", [] { return std::unique_ptr<Rig>(std::make_unique<FakeRig>()); }},
    {"Socket", [] { return std::unique_ptr<Rig>(std::make_unique<SocketRig>()); }},
    {"Pty", [] { return std::unique_ptr<Rig>(std::make_unique<PtyRig>()); }},
    {"SystemLine", [] { return std::unique_ptr<Rig>(std::make_unique<SystemLineRig>()); }},
    {"Telnet", [] { return std::unique_ptr<Rig>(std::make_unique<FilteredRig>(true, false)); }},
    {"Utf8", [] { return std::unique_ptr<Rig>(std::make_unique<FilteredRig>(false, true)); }},
    {"TelnetUtf8", [] { return std::unique_ptr<Rig>(std::make_unique<FilteredRig>(true, true)); }},
};

INSTANTIATE_TEST_SUITE_P(Transports, LineContract, testing::ValuesIn(kTransports),
                         [](const testing::TestParamInfo<Transport>& param) { return param.param.name; });

// The termios a BBS handed over come back exactly, not just "cooked again",
// with fd 0 and 1 two descriptors of one pty sharing one open file
// description, as a BBS's dup2 leaves them.
TEST(FdLineTty, ReleaseRestoresTheSettingsExactly) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int out = dup(slave);
  termios handed{};
  ASSERT_EQ(tcgetattr(slave, &handed), 0);
  // Something unusual that raw mode must not lose: a speed, a VERASE.
  cfsetspeed(&handed, B2400);
  handed.c_cc[VERASE] = 8;
  handed.c_iflag |= IXANY;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &handed), 0);
  ASSERT_EQ(tcgetattr(slave, &handed), 0);
  const int flags = fcntl(slave, F_GETFL);

  auto expect_handed_back = [&] {
    termios back{};
    ASSERT_EQ(tcgetattr(slave, &back), 0);
    EXPECT_EQ(back.c_iflag, handed.c_iflag);
    EXPECT_EQ(back.c_oflag, handed.c_oflag);
    EXPECT_EQ(back.c_cflag, handed.c_cflag);
    EXPECT_EQ(back.c_lflag, handed.c_lflag);
    EXPECT_EQ(cfgetospeed(&back), cfgetospeed(&handed));
    for (int i = 0; i < NCCS; ++i) EXPECT_EQ(back.c_cc[i], handed.c_cc[i]) << "c_cc[" << i << "]";
    EXPECT_EQ(fcntl(slave, F_GETFL), flags);
    EXPECT_EQ(fcntl(out, F_GETFL), flags);
  };
  {
    platform::FdLine line(slave, out);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(line.Open({}), kDriverPresent);
      line.Close();
      ASSERT_EQ(line.Open({}), kDriverPresent);
      line.Release();
      expect_handed_back();
    }
    ASSERT_EQ(line.Open({}), kDriverPresent);
  }
  SCOPED_TRACE("the destructor puts it back too");
  expect_handed_back();
  for (int fd : {master, slave, out}) close(fd);
}

// Descriptors of every kind a BBS could hand over, closed at the end. The
// TCP ones are on the loopback at ports the kernel picks.
class HandedOver {
 public:
  HandedOver() {
    char file_name[] = "/tmp/hingework-line-XXXXXX";
    file = Keep(mkstemp(file_name));
    unlink(file_name);
    null_fd = Keep(open("/dev/null", O_RDWR));
    Pair(AF_UNIX, SOCK_STREAM, sockets);
    Pair(AF_UNIX, SOCK_SEQPACKET, packets);
    EXPECT_EQ(pipe(pipe_fds), 0);
    Keep(pipe_fds[0]);
    Keep(pipe_fds[1]);
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Keep(master);
    Keep(slave);
    listening = Keep(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    EXPECT_EQ(listen(listening, 4), 0);
    socklen_t size = sizeof loopback;
    EXPECT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&loopback), &size), 0);
    tcp = Accepted(loopback, true);
    tcp_reset = Accepted(loopback, false);
    tcp_unconnected = Keep(socket(AF_INET, SOCK_STREAM, 0));
    unix_unconnected = Keep(socket(AF_UNIX, SOCK_STREAM, 0));
    udp = Keep(socket(AF_INET, SOCK_DGRAM, 0));
    // Last, so that nothing above is opened on its number.
    closed_fd = dup(file);
    close(closed_fd);
  }
  ~HandedOver() {
    for (int fd : open_) close(fd);
  }

  int file = -1, null_fd = -1, closed_fd = -1, sockets[2] = {-1, -1}, packets[2] = {-1, -1}, pipe_fds[2] = {-1, -1};
  int master = -1, slave = -1, listening = -1, tcp = -1, tcp_reset = -1, tcp_unconnected = -1, unix_unconnected = -1;
  int udp = -1;

 private:
  int Keep(int fd) {
    EXPECT_GE(fd, 0);
    open_.push_back(fd);
    return fd;
  }
  void Pair(int domain, int type, int (&fds)[2]) {
    EXPECT_EQ(socketpair(domain, type, 0, fds), 0);
    Keep(fds[0]);
    Keep(fds[1]);
  }
  // The door's end of a connection to `at`; without `stays`, the caller's
  // end resets it.
  int Accepted(const sockaddr_in& at, bool stays) {
    const int caller = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(caller, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    const int door_end = Keep(accept(listening, nullptr, nullptr));
    if (stays) {
      Keep(caller);
      return door_end;
    }
    const linger abort{1, 0};
    setsockopt(caller, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(caller);
    pollfd reset{door_end, POLLIN, 0};
    EXPECT_EQ(poll(&reset, 1, 10000), 1) << "the reset never came";
    return door_end;
  }
  std::vector<int> open_;
};

// What the door takes each descriptor for: only a connected stream socket
// or a terminal carries a caller on its own; a pipe does so only as one of
// the pair /FD inherits.
TEST(DescriptorKinds, TellWhatCanCarryACaller) {
  using platform::DescriptorKind;
  HandedOver fds;
  struct Case {
    const char* name;
    int fd;
    DescriptorKind kind;
  };
  const Case cases[] = {
      {"a stream socket pair", fds.sockets[0], DescriptorKind::kSocket},
      {"a TCP connection", fds.tcp, DescriptorKind::kSocket},
      {"a TCP connection the caller reset", fds.tcp_reset, DescriptorKind::kSocket},
      {"a listening socket", fds.listening, DescriptorKind::kListeningSocket},
      {"a TCP socket never connected", fds.tcp_unconnected, DescriptorKind::kUnconnectedSocket},
      {"a Unix stream socket never connected", fds.unix_unconnected, DescriptorKind::kUnconnectedSocket},
      {"a UDP socket", fds.udp, DescriptorKind::kDatagramSocket},
      {"a seqpacket socket pair", fds.packets[0], DescriptorKind::kDatagramSocket},
      {"a pipe's reading end", fds.pipe_fds[0], DescriptorKind::kPipe},
      {"a pipe's writing end", fds.pipe_fds[1], DescriptorKind::kPipe},
      {"a pty", fds.slave, DescriptorKind::kTerminal},
      {"/dev/null", fds.null_fd, DescriptorKind::kOtherDevice},
      {"a regular file", fds.file, DescriptorKind::kRegularFile},
      {"a closed descriptor", fds.closed_fd, DescriptorKind::kClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::KindOfDescriptor(c.fd), c.kind);
  }
  // The start's note says the same.
  platform::NoteStartingDescriptors();
  platform::SystemProcess process(0, nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(process.StartingDescriptor(c.fd), c.kind);
  }
}

// Which descriptors count as a caller.
TEST(FdLinePresence, AnswersForWhatTheBbsHandsOver) {
  HandedOver fds;
  struct Case {
    const char* name;
    int in_fd;
    int out_fd;
    int answer;
  };
  const Case cases[] = {
      {"socket", fds.sockets[0], fds.sockets[0], kDriverPresent},
      {"TCP connection", fds.tcp, fds.tcp, kDriverPresent},
      {"pipes", fds.pipe_fds[0], fds.pipe_fds[1], kDriverPresent},
      {"pty", fds.slave, fds.slave, kDriverPresent},
      {"/dev/null", fds.null_fd, fds.null_fd, 0},
      {"regular file", fds.file, fds.file, 0},
      {"closed descriptors", fds.closed_fd, fds.closed_fd, 0},
      {"socket in, /dev/null out", fds.sockets[0], fds.null_fd, 0},
      {"regular file in, socket out", fds.file, fds.sockets[0], 0},
      {"listening socket", fds.listening, fds.listening, 0},
      {"socket never connected", fds.tcp_unconnected, fds.tcp_unconnected, 0},
      {"UDP socket", fds.udp, fds.udp, 0},
      {"seqpacket socket", fds.packets[0], fds.packets[0], 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int flags_before = fcntl(c.in_fd, F_GETFL);
    platform::FdLine line(c.in_fd, c.out_fd);
    EXPECT_EQ(line.Open({}), c.answer);
    EXPECT_EQ(line.IsOpen(), c.answer == kDriverPresent);
    line.Release();
    EXPECT_EQ(fcntl(c.in_fd, F_GETFL), flags_before);
  }
}

TEST(SystemLine, ADeviceThatCannotBeOpenedIsACallerGone) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  // Never the machine's own serial port: COM1 names a device that is not there.
  platform::SystemLine line(sockets[0], sockets[0]);
  platform::LineSettings device;  // COM1, no /FD
  device.device = "/nonexistent/ttyS0";
  EXPECT_EQ(line.Open(device), 0);
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(line.PollFd(), -1);
  EXPECT_FALSE(line.ByteWaiting());
  EXPECT_TRUE(line.CarrierLost());
  line.ArmNotice();
  line.Send("nothing");  // nowhere to send: the notice says the caller is gone
  EXPECT_TRUE(line.NoticePending());

  // The inherited line is chosen by the settings alone.
  line.ClearNotice();
  EXPECT_EQ(line.Open(Inherited()), kDriverPresent);
  EXPECT_EQ(line.PollFd(), sockets[0]);
  EXPECT_FALSE(line.CarrierLost());
  line.Close();
  close(sockets[0]);
  close(sockets[1]);
}

// A filter that writes down what it is given, and marks what it passes on.
class RecordingFilter : public platform::LineFilter {
 public:
  RecordingFilter(char mark, std::string& log) : mark_(mark), log_(log) {}
  void FromCaller(std::string_view bytes, std::string& out) override { out.append(bytes); }
  void ToCaller(std::string_view bytes, std::string& out) override {
    converted += bytes.size();
    log_ += mark_;
    out.append(bytes);
    out += mark_;
  }
  size_t converted = 0;

 private:
  char mark_;
  std::string& log_;
};

// What the door sends meets the filters a piece at a time, the one nearest
// the line last, and nothing after the piece the line dropped is converted.
TEST(SendThroughFilters, ConvertsNoFurtherThanTheLineTakes) {
  constexpr size_t kPiece = platform::kFilterSendPiece;
  struct Case {
    const char* what;
    size_t size;
    int drops_at;  // the piece the line drops, -1 for none
    size_t converted;
    int sends;
  };
  const Case cases[] = {
      {"the line takes it all", 3 * kPiece + 5, -1, 3 * kPiece + 5, 4},
      {"the line drops the first piece", 64 * kPiece, 0, kPiece, 1},
      {"the line drops the third", 64 * kPiece, 2, 3 * kPiece, 3},
      {"nothing to send is still one send", 0, -1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string order;
    std::vector<std::unique_ptr<platform::LineFilter>> filters;
    filters.push_back(std::make_unique<RecordingFilter>('t', order));  // nearest the line
    filters.push_back(std::make_unique<RecordingFilter>('c', order));
    const std::string bytes = Pattern(c.size);
    std::string sent;
    int sends = 0;
    platform::SendThroughFilters(bytes, filters, [&](std::string_view converted) {
      sent.append(converted);
      return sends++ != c.drops_at;
    });
    EXPECT_EQ(sends, c.sends);
    // The door's own bytes are what the farthest filter was given.
    EXPECT_EQ(static_cast<RecordingFilter&>(*filters.back()).converted, c.converted);
    if (c.drops_at < 0 && c.size > 0) {
      std::string whole;
      for (size_t at = 0; at < bytes.size(); at += kPiece) whole += bytes.substr(at, kPiece) + "ct";
      EXPECT_TRUE(sent == whole);
    }
    std::string each_piece;
    for (int i = 0; i < c.sends && c.size > 0; ++i) each_piece += "ct";
    EXPECT_EQ(order, each_piece);
  }
}

// The inherited line tells the filters' pass whether a send went out.
TEST(FdLineDrops, SaysWhenTheLastSendWasDropped) {
  InstallDoorSignals();
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  platform::FdLine line(sockets[0], sockets[0]);
  ASSERT_EQ(line.Open({}), kDriverPresent);
  line.Send("taken");
  EXPECT_FALSE(line.DroppedLastSend());
  line.SendAhead("kept");
  EXPECT_FALSE(line.DroppedLastSend());
  // Nobody reads and the door is to go: what does not fit is dropped.
  platform::SimulateTerminate();
  line.Send(Pattern(kLargeSend));
  EXPECT_TRUE(line.DroppedLastSend());
  platform::ResetSignalFlags();
  char drained[65536];
  while (recv(sockets[1], drained, sizeof drained, MSG_DONTWAIT) > 0) {
  }
  line.Send("room again");
  EXPECT_FALSE(line.DroppedLastSend());
  close(sockets[1]);
  line.Send("the caller is gone");
  line.Send("still gone");
  EXPECT_TRUE(line.DroppedLastSend());
  line.SendAhead("gone");
  EXPECT_TRUE(line.DroppedLastSend());
  line.Release();
  close(sockets[0]);
}

}  // namespace
