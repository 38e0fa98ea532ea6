// The caller's line, as the serial-port kit offers it: open, close, carrier,
// a receive that never blocks, flush, and a send that waits for room without
// freezing the door. A hang-up while checking for a byte or while sending
// raises the carrier-loss notice when it is armed and on; the framework acts
// on the notice only between its own steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The presence answer of a driver that is there.
constexpr int kDriverPresent = 0x1954;

// The longest path of a Unix socket that can be connected to (sun_path
// less its terminating NUL).
constexpr size_t kLongestSocketPath = 107;

// What the caller's terminal takes: the door's CP437 bytes as they are, or
// UTF-8 (charset_filter.h).
enum class LineCharset : uint8_t { kCp437, kUtf8 };

struct LineSettings {
  int port = 1;         // COM n
  int irq = 0;          // 0 = the port's usual line; no meaning on Linux
  bool fossil = false;  // the inherited line (fd 0 and 1) instead of a device
  int flow = 3;         // 3 = RTS/CTS and XON/XOFF
  // The serial device of COM n as the sysop named it; empty when none is
  // named, and then there is no device to open: the door never guesses one.
  std::string device;
  // The line is this one descriptor the BBS handed over (a DOOR32.SYS
  // handle); -1 for none. `descriptor_out` is the one written to (fd 1 where
  // the handle is fd 0 of the same pty). A serial descriptor has modem
  // lines: raw mode keeps its framing, and DCD is its carrier.
  int descriptor = -1;
  int descriptor_out = -1;
  bool serial_descriptor = false;
  // The line is a connection the door makes to where the BBS listens for
  // it: a TCP port on 127.0.0.1, or a Unix socket's path. Made at the first
  // Open and kept to the end, over everything above.
  int connect_port = 0;
  std::string connect_path;
  // Descriptors 0 and 1 are the BBS's, never the sysop's terminal, though
  // the line is elsewhere: a pty the BBS relays to the caller or reads no
  // more.
  bool headless = false;
  // The line is a raw telnet connection (telnet_filter.h).
  bool telnet = false;
  LineCharset charset = LineCharset::kCp437;
};

class Line {
 public:
  virtual ~Line() = default;

  // Opens the line and returns the presence answer: kDriverPresent when the
  // transport is usable, 0 otherwise.
  virtual int Open(const LineSettings& settings) = 0;
  // Closes the line without hanging up. The descriptors stay in the door's
  // raw mode, so the idle re-initialisation's close and reopen never leave a
  // cooked window in which the caller's keys are echoed or an Enter is lost.
  // Closing a line that is not open does nothing.
  virtual void Close() = 0;
  // Puts everything back as it was before the first Open (the BBS's modes
  // and flags), at the program's end.
  virtual void Release() { Close(); }
  // Before the program ends, open or closed: gives the caller's side time
  // to take what was sent last, for a BBS that stops relaying the line the
  // moment the door exits. Nothing is awaited after a hang-up or a signal to
  // go. True when the reader was given time.
  virtual bool Drain() { return false; }
  // Why the last Open answered 0, for the sysop; empty when it did not, or
  // when the transport cannot say.
  virtual std::string WhyNotOpen() const { return {}; }
  virtual bool IsOpen() const = 0;
  // Non-zero when the caller is gone.
  virtual bool CarrierLost() = 0;
  virtual void FlushReceive() = 0;
  // Sends all of it, waiting for room as needed; nothing when no line is
  // open. A hang-up drops the rest and raises the notice.
  virtual void Send(std::string_view bytes) = 0;
  // Readable when bytes arrive or the line hangs up; -1 when not open.
  virtual int PollFd() const = 0;

  // For output made faster than a line takes it (a screen file): the line
  // may keep the bytes and send them later, together and in order, ahead of
  // anything sent after them; it writes only what the line takes at once
  // and waits for room only once much is kept. Flush sends what is kept, as
  // Send would. A line that keeps nothing sends at once.
  virtual void SendAhead(std::string_view bytes) { Send(bytes); }
  virtual void Flush() {}
  // The door is about to block on PollFd() or a clock: bytes may come
  // meanwhile, so the next look at the line must ask the system again. A
  // line may answer from what it last found until then (a read that took
  // all there was), which spares a key's echo two calls.
  virtual void WillWait() {}
  // How often, in ms, a wait must come back to look at the carrier: a modem
  // whose carrier drops wakes nothing. -1 when a hang-up wakes PollFd().
  virtual int CarrierWatchMs() const { return -1; }

  // 1 when a byte is waiting.
  bool ByteWaiting();
  // The next byte, or 0 when none is waiting; never blocks.
  uint8_t ReceiveByte();
  // Gives a byte back: the next receive returns it first.
  void PushBack(uint8_t byte);

  // The carrier-loss notice.
  void ArmNotice();
  void NoticeOff();
  void NoticeOn();
  bool NoticePending() const { return notice_pending_; }
  void ClearNotice() { notice_pending_ = false; }
  // Raises the notice if it is armed and on (a hang-up seen, or SIGHUP).
  void RaiseNotice();

 protected:
  virtual bool DoByteWaiting() = 0;
  virtual bool DoReceive(uint8_t& byte) = 0;

 private:
  std::deque<uint8_t> pushed_back_;
  bool notice_armed_ = false;
  bool notice_on_ = false;
  bool notice_pending_ = false;
};

}  // namespace platform
