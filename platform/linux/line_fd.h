// The line on descriptors: the caller as a BBS hands it over on two
// descriptors (a pty, a socket or a pipe), and the byte pump the serial
// device shares with it. It owns putting a tty into raw mode and back, the
// non-blocking mode of a tty or pipe and back (a socket is never changed:
// each call says not to wait), a small receive buffer, reading
// DCD through one seam, and telling a hang-up from an idle caller. The
// inherited descriptors belong to the BBS: this line never closes them.
// Raw mode lasts from the first Open to Release: a Close in between (the
// idle re-initialisation) leaves the descriptors as the door set them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.h"

namespace platform {

// What can be seen of how far the reader of a descriptor has got.
enum class ReaderView {
  kNone,   // a file or /dev/null: nobody reads it later
  kQueue,  // a socket or a pipe: what is still queued shows
  kBlind,  // a tty: the other side of a pty cannot be seen
};

// How long to wait now, in ms, before the program ends, so that whoever
// reads the descriptor (a BBS's copier, which stops reading the moment the
// door exits) takes what was written last: 0 to wait no more. A queue is
// waited for until it is empty, at most 2 s in all (`ms_waited`); a tty,
// where the bytes still unread cannot be seen, until 250 ms after the last
// write, so a goodbye pause that already followed it needs nothing more.
// Nothing after a hang-up, or when nothing was written (`ms_since_write` -1).
int64_t MsToLetTheReaderTake(ReaderView view, bool hung_up, int64_t ms_since_write, int64_t queued, int64_t ms_waited);

// Waits as above on `out_fd`, last written at `last_write_ms` (the
// monotonic clock, -1 for never), watching `in_fd` and `out_fd` for a
// hang-up and the signal wake-up for a signal to go, either of which ends
// the wait. True when the reader was given time.
bool LetTheReaderTake(int in_fd, int out_fd, int64_t last_write_ms);

// The monotonic clock in ms, as LetTheReaderTake counts, and in ns.
int64_t MonotonicMs();
int64_t MonotonicNs();

// What the modem's carrier-detect line says.
enum class Dcd {
  kNone,  // the device has no modem lines: a pty, a socket, a pipe
  kHigh,
  kLow,
};

// The one seam for the modem-line calls: tests on a pty, which has no DCD,
// put their own reader here. The real one asks the device (TIOCMGET).
using DcdReader = std::function<Dcd(int fd)>;
Dcd ReadDcd(int fd);

// Which raw mode Open sets on a tty. The inherited line passes every byte
// (^S and ^Q are the door's keys); the door's own serial device also keeps
// the framing the BBS set, takes the flow control the door asks for and
// leaves DTR up when closed.
enum class TtyRole { kInherited, kSerialDevice };

class FdLine : public Line {
 public:
  FdLine(int in_fd, int out_fd, TtyRole role = TtyRole::kInherited, DcdReader dcd = ReadDcd);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  int Open(const LineSettings& settings) override;
  void Close() override;
  void Release() override;
  bool IsOpen() const override { return open_; }
  bool CarrierLost() override;
  void WillWait() override;
  void FlushReceive() override;
  void Send(std::string_view bytes) override;
  int PollFd() const override { return open_ ? in_fd_ : -1; }
  void SendAhead(std::string_view bytes) override;
  void Flush() override;
  int CarrierWatchMs() const override;
  bool Drain() override;

  // True when the line runs on this descriptor, or on the same device or
  // open file as it (a second descriptor of the caller's pty).
  bool RunsOn(int fd) const;

  // True when the last Send or SendAhead dropped bytes rather than send or
  // keep them all: the caller hung up, or a signal to go came while the line
  // took nothing.
  bool DroppedLastSend() const { return dropped_; }

 protected:
  bool DoByteWaiting() override;
  bool DoReceive(uint8_t& byte) override;

  // For a line that opens its own descriptor: set while it is released.
  void SetDescriptors(int in_fd, int out_fd) {
    in_fd_ = in_fd;
    out_fd_ = out_fd;
  }
  // A hang-up was seen (end of file, EIO, POLLHUP, DCD low); it stays seen
  // across a close and reopen.
  bool HungUp() const { return hung_up_; }

 private:
  // What Open changed on one descriptor (or tty), to be put back at Close.
  struct Saved;

  // Reads what is there into the buffer; false when nothing came.
  bool Fill();
  // True, and the line hung up, when the device says DCD is low.
  bool DcdLow();
  // Waits until out_fd_ takes more; false when the rest is to be dropped.
  bool WaitForRoom();
  // Writes what out_fd_ takes; with `wait`, waits for room until all of it
  // is written or the rest is to be dropped. Returns how much is done with
  // (written or dropped).
  size_t Write(std::string_view bytes, bool wait);
  // Writes what is kept; what is done with leaves it.
  void WriteKept(bool wait);
  void DropKept();
  size_t Kept() const { return kept_.size() - kept_head_; }

  int in_fd_;
  int out_fd_;
  TtyRole role_;
  DcdReader dcd_;
  bool open_ = false;
  bool hung_up_ = false;
  // The last read took all the descriptor had, and the door has not
  // waited since: nothing more is looked for until it does, or for
  // kTrustEmptyNs at most (a loop that sleeps on its own looks again).
  bool found_empty_ = false;
  int64_t found_empty_ns_ = 0;
  static constexpr int64_t kTrustEmptyNs = 1'000'000;
  bool FoundEmpty();
  // Both descriptors are one socket or one tty, so a read tells a hang-up
  // of either as a poll would.
  bool one_end_ = false;
  int64_t last_write_ms_ = -1;  // when out_fd_ last took bytes
  bool dropped_ = false;
  // The device reports DCD (a serial tty); ptys and sockets do not.
  bool has_modem_lines_ = false;
  // Sockets are read and written without waiting call by call.
  bool in_socket_ = false;
  bool out_socket_ = false;
  std::vector<std::unique_ptr<Saved>> saved_;
  std::array<uint8_t, 4096> buffer_{};
  size_t head_ = 0;
  size_t tail_ = 0;
  // SendAhead tries a write each time this much more is kept, so a screen
  // goes out in a few large writes; from kMostKept on it waits for room, so
  // the door reads no further ahead of a slow caller than that.
  static constexpr size_t kKeepBatch = 64 * 1024;
  static constexpr size_t kMostKept = 2 * kKeepBatch;
  // What SendAhead keeps, from kept_head_ on; the next write is tried once
  // that much is kept.
  std::string kept_;
  size_t kept_head_ = 0;
  size_t try_at_ = kKeepBatch;
};

}  // namespace platform
