// The serial-device transport on a pty standing in for the port (the test
// holds the master as the modem would), with DCD from a reader the test
// controls; the installed SystemLine choosing it from COM n; and the signals
// at the points where the line and the clock wait.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/keyboard.h"
#include "platform/linux/clock_linux.h"
#include "platform/linux/line_fd.h"
#include "platform/linux/line_serial.h"
#include "platform/linux/line_system.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "tests/support/watchdog_wait.h"

namespace {

using namespace std::chrono_literals;
using platform::Dcd;
using platform::kDriverPresent;

void InstallDoorSignals() {
  static bool installed = [] {
    platform::InstallSignalHandlers(false);
    // ^C, ^\ and SIGTERM keep ending the test binary.
    for (int s : {SIGINT, SIGTERM, SIGQUIT}) signal(s, SIG_DFL);
    return true;
  }();
  (void)installed;
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds patience = 20000ms) {
  auto until = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Runs `call`, which must return although nobody reads `reader_fd`. One that
// has not returned after a long while waits for the reader (a fault, not a
// slow machine): `reader_fd` is then drained until it returns, and the test
// fails.
void ReturnsWhileNobodyReads(int reader_fd, const std::function<void()>& call) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(60s) == std::future_status::ready) return;
  ADD_FAILURE() << "it waited for the reader";
  char drained[65536];
  while (done.wait_for(0ms) != std::future_status::ready) {
    pollfd ready{reader_fd, POLLIN, 0};
    if (poll(&ready, 1, 100) > 0 && read(reader_fd, drained, sizeof drained) <= 0) break;
  }
}

std::string ReadFrom(int fd, size_t count, int patience_ms = 20000) {
  std::string got;
  char piece[4096];
  while (got.size() < count) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, patience_ms) <= 0) break;
    ssize_t n = read(fd, piece, std::min(sizeof piece, count - got.size()));
    if (n <= 0) break;
    got.append(piece, static_cast<size_t>(n));
  }
  return got;
}

// A pty standing in for the port: the slave's path is the device, the
// master is the modem's side, and the test's own slave descriptor is the
// BBS that released the port but keeps the pty alive.
class PortFixture : public testing::Test {
 protected:
  void SetUp() override {
    InstallDoorSignals();
    platform::ResetSignalFlags();
    ASSERT_EQ(openpty(&modem_, &bbs_, nullptr, nullptr, nullptr), 0);
    path_ = ttyname(bbs_);
    // What the BBS left: 2400 bit/s, HUPCL, a VERASE of its own (and 7E1,
    // which a pty turns back into 8N1 at once).
    termios handed{};
    ASSERT_EQ(tcgetattr(bbs_, &handed), 0);
    cfsetspeed(&handed, B2400);
    handed.c_cflag = (handed.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB | HUPCL;
    handed.c_cc[VERASE] = 8;
    ASSERT_EQ(tcsetattr(bbs_, TCSANOW, &handed), 0);
    ASSERT_EQ(tcgetattr(bbs_, &handed_), 0);
  }
  void TearDown() override {
    platform::ResetSignalFlags();
    if (modem_ >= 0) close(modem_);
    close(bbs_);
  }
  void ModemHangsUp() {
    close(modem_);
    modem_ = -1;
  }
  std::unique_ptr<platform::SerialLine> MakeLine() {
    return std::make_unique<platform::SerialLine>(path_, [this](int) { return dcd_.load(); });
  }

  int modem_ = -1;
  int bbs_ = -1;
  std::string path_;
  termios handed_{};
  std::atomic<Dcd> dcd_{Dcd::kHigh};
};

using SerialLineOnPty = PortFixture;

TEST_F(SerialLineOnPty, OpensRawWithFlowControlAndTheBbsFramingKept) {
  auto line = MakeLine();
  ASSERT_EQ(line->Open({1, 0, false, 3}), kDriverPresent);
  termios raw{};
  ASSERT_EQ(tcgetattr(bbs_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_NE(raw.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(raw.c_cflag & HUPCL, 0u);
  EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | CSTOPB), handed_.c_cflag & (CSIZE | PARENB | CSTOPB));
  EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B2400));

  // Bytes pass both ways as they are; LF goes out without a CR.
  ASSERT_EQ(write(modem_, "1\r", 2), 2);
  ASSERT_TRUE(Eventually([&] { return line->ByteWaiting(); }));
  EXPECT_EQ(line->ReceiveByte(), '1');
  ASSERT_TRUE(Eventually([&] { return line->ByteWaiting(); }));
  EXPECT_EQ(line->ReceiveByte(), '\r');
  line->Send("menu\n");
  EXPECT_EQ(ReadFrom(modem_, 5), "menu\n");
}

TEST_F(SerialLineOnPty, FlowControlCodesMapToTheTtyBits) {
  struct Case {
    int flow;
    bool xon_xoff;
    bool rts_cts;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flow);
    auto line = MakeLine();
    ASSERT_EQ(line->Open({1, 0, false, c.flow}), kDriverPresent);
    termios raw{};
    ASSERT_EQ(tcgetattr(bbs_, &raw), 0);
    EXPECT_EQ((raw.c_iflag & IXON) != 0, c.xon_xoff);
    EXPECT_EQ((raw.c_iflag & IXOFF) != 0, c.xon_xoff);
    EXPECT_EQ((raw.c_cflag & CRTSCTS) != 0, c.rts_cts);
  }
}

// The idle re-initialisation's close keeps the device open and raw; the
// release at the program's end gives the BBS's settings back with DTR up.
TEST_F(SerialLineOnPty, ReleaseGivesTheSettingsBackWithDtrLeftUpAndTheDeviceClosed) {
  const int before = OpenDescriptors();
  {
    auto line = MakeLine();
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(line->Open({1, 0, false, 3}), kDriverPresent);
      EXPECT_EQ(OpenDescriptors(), before + 1);
      line->Close();
      EXPECT_FALSE(line->IsOpen());
      EXPECT_EQ(line->PollFd(), -1);
      EXPECT_EQ(OpenDescriptors(), before + 1);
      termios raw{};
      ASSERT_EQ(tcgetattr(bbs_, &raw), 0);
      EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
      ASSERT_EQ(line->Open({1, 0, false, 3}), kDriverPresent);
      line->Release();
      EXPECT_FALSE(line->IsOpen());
      EXPECT_EQ(OpenDescriptors(), before);
      termios back{};
      ASSERT_EQ(tcgetattr(bbs_, &back), 0);
      EXPECT_EQ(back.c_iflag, handed_.c_iflag);
      EXPECT_EQ(back.c_oflag, handed_.c_oflag);
      EXPECT_EQ(back.c_lflag, handed_.c_lflag);
      EXPECT_EQ(back.c_cflag, handed_.c_cflag & ~static_cast<tcflag_t>(HUPCL));
      EXPECT_EQ(cfgetospeed(&back), cfgetospeed(&handed_));
      for (int i = 0; i < NCCS; ++i) EXPECT_EQ(back.c_cc[i], handed_.c_cc[i]) << "c_cc[" << i << "]";
    }
    ASSERT_EQ(line->Open({1, 0, false, 3}), kDriverPresent);
  }
  // The destructor closes it too.
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(SerialLine, ADeviceThatCannotBeUsedAnswersZeroAtOnce) {
  char file_name[] = "/tmp/hingework-serial-XXXXXX";
  int file = mkstemp(file_name);
  ASSERT_GE(file, 0);
  close(file);
  const int before = OpenDescriptors();
  const std::string cases[] = {"/nonexistent/ttyS9", file_name, "/dev/null", "/tmp", ""};
  for (const std::string& device : cases) {
    SCOPED_TRACE(device);
    platform::SerialLine line(device);
    EXPECT_EQ(line.Open({1, 0, false, 3}), 0);
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.PollFd(), -1);
    EXPECT_FALSE(line.ByteWaiting());
    line.Send("nobody");
    line.Release();
    EXPECT_EQ(OpenDescriptors(), before);
  }
  unlink(file_name);
}

TEST_F(SerialLineOnPty, DcdLowIsALostCarrierWhileCheckingForAByteAndWhileSending) {
  struct Case {
    const char* name;
    bool while_sending;
  } cases[] = {{"checking for a byte", false}, {"sending", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dcd_ = Dcd::kHigh;
    auto line = MakeLine();
    ASSERT_EQ(line->Open({1, 0, false, 3}), kDriverPresent);
    line->ArmNotice();
    EXPECT_FALSE(line->CarrierLost());
    ASSERT_EQ(write(modem_, "k", 1), 1);
    ASSERT_TRUE(Eventually([&] { return line->ByteWaiting(); }));
    dcd_ = Dcd::kLow;
    // A byte already read still comes; then the line reports none.
    EXPECT_EQ(line->ReceiveByte(), 'k');
    if (c.while_sending) {
      line->Send("dropped");
      EXPECT_EQ(ReadFrom(modem_, 1, 100).size(), 0u);
    } else {
      EXPECT_FALSE(line->ByteWaiting());
    }
    EXPECT_TRUE(line->NoticePending());
    EXPECT_TRUE(line->CarrierLost());
    // A caller who is gone stays gone across the idle re-initialisation.
    line->Close();
    dcd_ = Dcd::kHigh;
    ASSERT_EQ(line->Open({1, 0, false, 3}), kDriverPresent);
    EXPECT_TRUE(line->CarrierLost());
  }
}

TEST_F(SerialLineOnPty, DcdDroppingEndsASendTheCallerStalls) {
  auto line = MakeLine();
  ASSERT_EQ(line->Open({1, 0, false, 3}), kDriverPresent);
  line->ArmNotice();
  std::thread drop([this] {
    std::this_thread::sleep_for(150ms);
    dcd_ = Dcd::kLow;
  });
  auto start = std::chrono::steady_clock::now();
  // Nobody reads: only DCD going low ends it.
  ReturnsWhileNobodyReads(modem_, [&line] { line->Send(Pattern(4u << 20)); });
  auto took = std::chrono::steady_clock::now() - start;
  drop.join();
  EXPECT_GE(took, 100ms) << "the send did not wait for the caller";
  EXPECT_TRUE(line->NoticePending());
}

TEST_F(SerialLineOnPty, AWaitComesBackForAModemsCarrierOnly) {
  // A carrier drop with CLOCAL set wakes no poll: waits look once a second.
  auto modem = MakeLine();
  EXPECT_EQ(modem->CarrierWatchMs(), -1) << "not open";
  ASSERT_EQ(modem->Open({1, 0, false, 3}), kDriverPresent);
  EXPECT_EQ(modem->CarrierWatchMs(), 1000);
  modem->Close();
  // Without modem lines the hang-up wakes the descriptor itself.
  platform::SerialLine pty_line(path_);
  ASSERT_EQ(pty_line.Open({1, 0, false, 3}), kDriverPresent);
  EXPECT_EQ(pty_line.CarrierWatchMs(), -1);
}

// A pty has no DCD: its carrier is the master being open.
TEST_F(SerialLineOnPty, WithoutModemLinesTheMasterClosingIsTheHangUp) {
  platform::SerialLine line(path_);
  ASSERT_EQ(line.Open({1, 0, false, 3}), kDriverPresent);
  line.ArmNotice();
  EXPECT_FALSE(line.CarrierLost());
  ModemHangsUp();
  EXPECT_TRUE(Eventually([&] { return line.CarrierLost(); }));
  EXPECT_FALSE(line.ByteWaiting());
  EXPECT_TRUE(line.NoticePending());
  // Sending and closing after a hang-up return: nothing waits for a caller
  // who is gone.
  line.Send(Pattern(1u << 20));
  line.Close();
  EXPECT_FALSE(line.IsOpen());
}

using SystemLineOnSerial = PortFixture;

TEST_F(SystemLineOnSerial, ComNIsTheDeviceTheSettingsName) {
  const platform::LineSettings com3{3, 0, false, 3, path_};
  {
    platform::SystemLine line(-1, -1);
    ASSERT_EQ(line.Open(com3), kDriverPresent);
    line.ArmNotice();
    line.Send("hello");
    EXPECT_EQ(ReadFrom(modem_, 5), "hello");
    // The idle re-initialisation: notice off, close, reopen, armed again.
    line.NoticeOff();
    line.Close();
    ASSERT_EQ(line.Open(com3), kDriverPresent);
    EXPECT_FALSE(line.CarrierLost());
    line.ArmNotice();
    line.NoticeOn();
    ModemHangsUp();
    EXPECT_TRUE(Eventually([&] { return line.CarrierLost(); }));
    line.Send("gone");
    EXPECT_TRUE(line.NoticePending());
  }
}

TEST(SystemLineUnreachableDevice, CountsAsALostCarrier) {
  platform::SystemLine line(-1, -1);
  EXPECT_EQ(line.Open({2, 0, false, 3, "/nonexistent/ttyS1"}), 0);
  EXPECT_FALSE(line.IsOpen());
  EXPECT_TRUE(line.CarrierLost());
  line.FlushReceive();
  EXPECT_FALSE(line.NoticePending()) << "raised before it was armed";
  line.ArmNotice();
  line.Send("anyone?");
  EXPECT_TRUE(line.NoticePending());
}

TEST(SystemLineWithoutDevice, OpensNothing) {
  platform::SystemLine line(0, 1);
  EXPECT_EQ(line.Open({1, 0, false, 3, ""}), 0);
  EXPECT_FALSE(line.IsOpen());
  EXPECT_FALSE(line.RunsOn(0));
}

// Signals at the points where the door waits.
class SignalsWhileWaiting : public testing::Test {
 protected:
  void SetUp() override {
    InstallDoorSignals();
    platform::ResetSignalFlags();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_), 0);
    line_ = std::make_unique<platform::FdLine>(sockets_[0], sockets_[0]);
    ASSERT_EQ(line_->Open({}), kDriverPresent);
    line_->ArmNotice();
    platform::InstallServices({line_.get(), &keyboard_, &clock_, nullptr});
  }
  void TearDown() override {
    platform::InstallServices({});
    platform::ResetSignalFlags();
    line_.reset();
    close(sockets_[0]);
    close(sockets_[1]);
  }
  // How long one wait for `ms` takes.
  int64_t TimedWait(int64_t ms, unsigned sources) {
    int64_t start = clock_.MonotonicMs();
    clock_.Wait(start + ms, sources);
    return clock_.MonotonicMs() - start;
  }

  int sockets_[2] = {-1, -1};
  std::unique_ptr<platform::FdLine> line_;
  platform::NoKeyboard keyboard_;
  platform::SystemClock clock_;
};

TEST_F(SignalsWhileWaiting, ARealSighupEndsASendTheCallerStallsAndStaysToBeTaken) {
  std::thread hup([] {
    std::this_thread::sleep_for(100ms);
    kill(getpid(), SIGHUP);
  });
  // Nobody reads: only the signal ends it.
  ReturnsWhileNobodyReads(sockets_[1], [this] { line_->Send(Pattern(8u << 20)); });
  hup.join();
  EXPECT_TRUE(platform::HangupPending());
  EXPECT_TRUE(platform::HangupPending()) << "looking does not take it";
  // The framework takes it at its next step and raises the notice itself.
  EXPECT_TRUE(platform::TakeHangup());
  EXPECT_FALSE(platform::HangupPending());
  // What CarrierLost sends next (the clear screen) must not stall either:
  // the caller is still gone.
  EXPECT_TRUE(platform::HangupRequested());
  ReturnsWhileNobodyReads(sockets_[1], [this] { line_->Send(Pattern(8u << 20)); });
}

TEST_F(SignalsWhileWaiting, APendingHangupEndsEveryWait) {
  platform::SimulateHangup();
  // Someone else drained the wake-up meanwhile: the flag still counts. A
  // delay ends on it too: a caller who is gone reads nothing.
  platform::DrainWake();
  const unsigned every_wait[] = {platform::kWaitLine | platform::kWaitKeyboard, platform::kWaitNothing,
                                 platform::kWaitKeyboard};
  for (unsigned sources : every_wait) {
    SCOPED_TRACE(sources);
    EXPECT_TRUE(wait_testing::EndedBeforeTheWatchdog(clock_, sources)) << "nothing but the watchdog ended it";
  }
}

TEST_F(SignalsWhileWaiting, NoSignalLeavesAWaitAsleep) {
  // Signals that come while a wait sleeps end it; a resize nobody paints
  // wakes one wait and is not a reason for the next to return early.
  struct Case {
    const char* name;
    int signal_number;
    unsigned sources;
    bool ends_it;
  } cases[] = {
      {"SIGHUP, line wait", SIGHUP, platform::kWaitLine, true},
      {"SIGTERM, delay", SIGTERM, platform::kWaitNothing, true},
      {"SIGWINCH, line wait", SIGWINCH, platform::kWaitLine, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The door's own handlers for the wait, the test binary's defaults after.
    platform::InstallSignalHandlers(false);
    std::thread sender([&c] {
      std::this_thread::sleep_for(50ms);
      kill(getpid(), c.signal_number);
    });
    const int64_t start = clock_.MonotonicMs();
    const bool ended = wait_testing::EndedBeforeTheWatchdog(clock_, c.sources);
    const int64_t took = clock_.MonotonicMs() - start;
    sender.join();
    for (int s : {SIGINT, SIGTERM, SIGQUIT}) signal(s, SIG_DFL);
    EXPECT_GE(took, 40);
    EXPECT_TRUE(ended) << "the watchdog ended it, not the signal";
    if (c.signal_number == SIGWINCH) {
      EXPECT_GE(TimedWait(200, c.sources), 200);
    }
    platform::ResetSignalFlags();
  }
}

}  // namespace
