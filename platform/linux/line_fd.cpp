// The line on descriptors: raw mode, non-blocking reads into a small buffer,
// sends that wait in poll, output kept and sent together, DCD, and hang-up
// detection.
#include "platform/linux/line_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/failure.h"
#include "platform/linux/process_linux.h"
#include "platform/signals.h"

namespace platform {

struct FdLine::Saved {
  int fd = -1;
  int flags = 0;
  bool is_tty = false;
  bool flags_set = false;
  termios modes{};
};

namespace {

// What raw mode changes: bits cleared, then bits set, per field.
struct ModeChange {
  tcflag_t termios::*field;
  tcflag_t clear;
  tcflag_t set;
};

// The inherited line. The BBS hands over a pty in cooked mode; every byte
// the caller types must reach the door as typed, and every byte the door
// sends must reach the caller as sent.
constexpr ModeChange kInheritedRaw[] = {
    // ^S/^Q are the door's keys (pause, resume), not flow control; CR stays CR.
    {&termios::c_iflag, IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | IGNBRK | PARMRK, 0},
    // LF must not become CR LF: the door sends its own line ends.
    {&termios::c_oflag, OPOST, 0},
    // No line editing, no echo, ^C and ^Z are plain bytes.
    {&termios::c_lflag, ICANON | ECHO | ECHONL | ISIG | IEXTEN, 0},
    {&termios::c_cflag, CSIZE | PARENB, CS8},
};

// The door's own serial device: the same pass-through, but the speed, data
// bits, parity and stop bits stay as the BBS set them, and flow control is
// what the door asks for (below). HUPCL off: closing must not drop DTR, or
// the modem would hang up on a caller the BBS still serves.
constexpr ModeChange kSerialRaw[] = {
    {&termios::c_iflag, IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | IGNBRK | PARMRK, 0},
    {&termios::c_oflag, OPOST, 0},
    {&termios::c_lflag, ICANON | ECHO | ECHONL | ISIG | IEXTEN, 0},
    {&termios::c_cflag, HUPCL | CRTSCTS, CREAD},
};

// The kit's flow-control codes: 1 XON/XOFF, 2 RTS/CTS, 3 both.
struct FlowBit {
  int code_bit;
  tcflag_t termios::*field;
  tcflag_t bits;
};
constexpr FlowBit kFlow[] = {
    {1, &termios::c_iflag, IXON | IXOFF},
    {2, &termios::c_cflag, CRTSCTS},
};

void MakeRaw(termios& modes, TtyRole role, int flow) {
  auto apply = [&modes](const ModeChange& change) {
    modes.*change.field = (modes.*change.field & ~change.clear) | change.set;
  };
  if (role == TtyRole::kInherited) {
    for (const ModeChange& change : kInheritedRaw) apply(change);
  } else {
    for (const ModeChange& change : kSerialRaw) apply(change);
    for (const FlowBit& bit : kFlow) {
      if (flow & bit.code_bit) modes.*bit.field |= bit.bits;
    }
  }
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
}

// A BBS hands the caller over as a tty, a connected socket or a pipe;
// /dev/null, other character devices, regular files and sockets that carry
// no byte stream from a peer mean there is no caller.
bool IsLineDescriptor(int fd) { return IsLineKind(KindOfDescriptor(fd)); }

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// The same socket, pipe or tty behind two descriptors.
bool SameObject(int a, int b) {
  struct stat one {};
  struct stat two {};
  if (fstat(a, &one) != 0 || fstat(b, &two) != 0 || (one.st_mode & S_IFMT) != (two.st_mode & S_IFMT)) return false;
  if (S_ISCHR(one.st_mode)) return one.st_rdev == two.st_rdev;
  return S_ISSOCK(one.st_mode) && one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// A send stalled on a device with modem lines looks at DCD this often: a
// carrier drop does not wake poll when the BBS set CLOCAL.
constexpr int kDcdRecheckMs = 100;

// FlushReceive stops after this many buffer-fuls, so a caller who floods the
// line cannot hold the door in it.
constexpr int kMaxFlushReads = 256;

// A modem whose carrier drops wakes no poll when the BBS set CLOCAL: a wait
// comes back this often to look at DCD, as a polling door did.
constexpr int kCarrierWatchMs = 1000;

constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL;

// A pty's reader gets this long after the last write: a copier that takes a
// byte at a time takes a farewell many times over.
constexpr int64_t kBlindPauseMs = 250;
// A queue is waited for no longer than this: a reader that stalls must not
// hold the node.
constexpr int64_t kMostQueueWaitMs = 2000;
// How often a queue is looked at again.
constexpr int64_t kQueueLookMs = 5;

ReaderView ViewOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return ReaderView::kNone;
  if (S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode)) return ReaderView::kQueue;
  return isatty(fd) ? ReaderView::kBlind : ReaderView::kNone;
}

// Bytes written to `fd` and not yet taken: a socket's send queue (for a
// Unix socket, what the peer has not read; for TCP, what it has not
// acknowledged), a pipe's contents.
int64_t Queued(int fd) {
  struct stat info {};
  int bytes = 0;
  if (fstat(fd, &info) != 0) return 0;
  if (ioctl(fd, S_ISSOCK(info.st_mode) ? TIOCOUTQ : FIONREAD, &bytes) != 0) return 0;
  return bytes;
}

// The reader is gone: a pty whose master closed, a socket whose peer shut
// its end, a pipe with no reader.
bool ReaderGone(int in_fd, int out_fd) {
  pollfd fds[2] = {{in_fd, POLLRDHUP, 0}, {out_fd, 0, 0}};
  const nfds_t count = in_fd == out_fd ? 1 : 2;
  if (poll(fds, count, 0) <= 0) return false;
  return (fds[0].revents & (kHangUpEvents | POLLRDHUP)) != 0 || (count == 2 && (fds[1].revents & kHangUpEvents) != 0);
}

}  // namespace

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each figure named by the one caller
int64_t MsToLetTheReaderTake(ReaderView view, bool hung_up, int64_t ms_since_write, int64_t queued, int64_t ms_waited) {
  if (hung_up || ms_since_write < 0) return 0;
  switch (view) {
    case ReaderView::kNone: return 0;
    case ReaderView::kBlind: return std::max<int64_t>(0, kBlindPauseMs - ms_since_write);
    case ReaderView::kQueue:
      if (queued <= 0 || ms_waited >= kMostQueueWaitMs) return 0;
      return std::min(kQueueLookMs, kMostQueueWaitMs - ms_waited);
  }
  return 0;
}

bool LetTheReaderTake(int in_fd, int out_fd, int64_t last_write_ms) {
  if (out_fd < 0 || last_write_ms < 0) return false;
  const ReaderView view = ViewOf(out_fd);
  const int64_t start = MonotonicMs();
  bool waited = false;
  for (;;) {
    const int64_t now = MonotonicMs();
    // The flags, then the poll: a signal from now on wakes it (signals.h).
    const bool gone = TerminateRequested() || HangupRequested() || ReaderGone(in_fd, out_fd);
    const int64_t ms = MsToLetTheReaderTake(view, gone, now - last_write_ms,
                                            view == ReaderView::kQueue ? Queued(out_fd) : 0, now - start);
    if (ms <= 0) return waited;
    waited = true;
    pollfd fds[3] = {{in_fd, POLLRDHUP, 0}, {out_fd, 0, 0}, {SignalWakeFd(), POLLIN, 0}};
    const nfds_t count = fds[2].fd >= 0 ? 3 : 2;
    if (poll(fds, count, static_cast<int>(ms)) > 0 && count == 3 && (fds[2].revents & POLLIN)) DrainWake();
  }
}

Dcd ReadDcd(int fd) {
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) return Dcd::kNone;
  return (bits & TIOCM_CAR) != 0 ? Dcd::kHigh : Dcd::kLow;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): in, then out, as descriptors 0 and 1
FdLine::FdLine(int in_fd, int out_fd, TtyRole role, DcdReader dcd)
    : in_fd_(in_fd), out_fd_(out_fd), role_(role), dcd_(std::move(dcd)) {}

FdLine::~FdLine() { FdLine::Release(); }

int FdLine::Open(const LineSettings& settings) {
  if (open_) return kDriverPresent;
  // Reopened after a Close: the descriptors are still as the door set them.
  if (!saved_.empty()) {
    open_ = true;
    return kDriverPresent;
  }
  if (!IsLineDescriptor(in_fd_) || !IsLineDescriptor(out_fd_)) return 0;

  // Save each descriptor just before changing it; Close restores in reverse
  // order, so two descriptors sharing one tty or one open file description
  // end up exactly as they were.
  int fds[] = {in_fd_, out_fd_};
  for (int fd : fds) {
    if (!saved_.empty() && saved_.front()->fd == fd) continue;
    auto saved = std::make_unique<Saved>();
    saved->fd = fd;
    saved->flags = fcntl(fd, F_GETFL);
    if (saved->flags < 0) {
      int err = errno;
      Release();
      FailFromErrno(err);
    }
    if (isatty(fd)) {
      if (tcgetattr(fd, &saved->modes) == 0) {
        saved->is_tty = true;
        termios raw = saved->modes;
        MakeRaw(raw, role_, settings.flow);
        tcsetattr(fd, TCSANOW, &raw);
      } else if (errno == EIO) {
        // The caller hung up before the door started.
        hung_up_ = true;
      }
    }
    saved_.push_back(std::move(saved));
    open_ = true;  // from here on Release puts back what was changed
    // A socket is read and written without waiting call by call, so the
    // open file the BBS shares with the door keeps its flags; a tty or a
    // pipe has no such call, and is put back at the end.
    if (IsSocket(fd)) continue;
    if (fcntl(fd, F_SETFL, saved_.back()->flags | O_NONBLOCK) != 0) {
      int err = errno;
      Release();
      FailFromErrno(err);
    }
    saved_.back()->flags_set = true;
  }
  in_socket_ = IsSocket(in_fd_);
  out_socket_ = IsSocket(out_fd_);
  one_end_ = in_fd_ == out_fd_ || SameObject(in_fd_, out_fd_);
  found_empty_ = false;
  has_modem_lines_ = dcd_ && dcd_(in_fd_) != Dcd::kNone;
  open_ = true;
  return kDriverPresent;
}

void FdLine::Close() {
  if (!open_) return;
  // What is kept was said before the close: it goes out as a send would
  // (a hang-up or a signal to go still drops it).
  WriteKept(true);
  DropKept();
  open_ = false;
}

void FdLine::Release() {
  Close();
  // Errors are ignored: a hung-up tty refuses its settings, and there is
  // nothing better to do with the descriptors than leave them.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    Saved& saved = **it;
    if (saved.is_tty) {
      // The BBS's settings come back whole, except that the door's own
      // device never drops DTR at its close.
      if (role_ == TtyRole::kSerialDevice) saved.modes.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
      tcsetattr(saved.fd, TCSANOW, &saved.modes);
    }
    if (saved.flags_set) fcntl(saved.fd, F_SETFL, saved.flags);
  }
  saved_.clear();
  open_ = false;
}

bool FdLine::RunsOn(int fd) const {
  if (fd < 0 || in_fd_ < 0) return false;
  if (fd == in_fd_ || fd == out_fd_) return true;
  struct stat other {};
  if (fstat(fd, &other) != 0) return false;
  for (int own : {in_fd_, out_fd_}) {
    struct stat mine {};
    if (fstat(own, &mine) != 0) continue;
    // A device is the same device whichever node names it; anything else
    // (a socket, a pipe) is the same open object.
    const bool devices =
        (S_ISCHR(mine.st_mode) || S_ISBLK(mine.st_mode)) && (mine.st_mode & S_IFMT) == (other.st_mode & S_IFMT);
    if (devices ? mine.st_rdev == other.st_rdev : mine.st_dev == other.st_dev && mine.st_ino == other.st_ino)
      return true;
  }
  return false;
}

bool FdLine::DcdLow() {
  if (!has_modem_lines_ || hung_up_) return hung_up_;
  if (dcd_(in_fd_) == Dcd::kLow) hung_up_ = true;
  return hung_up_;
}

bool FdLine::Fill() {
  if (hung_up_) return false;
  // The caller answers what was said: it goes out first, as far as the line
  // takes it now.
  WriteKept(false);
  if (hung_up_) {
    DropKept();
    return false;
  }
  head_ = tail_ = 0;
  for (;;) {
    ssize_t got = in_socket_ ? recv(in_fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT)
                             : read(in_fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      tail_ = static_cast<size_t>(got);
      found_empty_ = tail_ < buffer_.size();
      if (found_empty_) found_empty_ns_ = MonotonicNs();
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && WouldBlock(errno)) {
      found_empty_ = true;
      found_empty_ns_ = MonotonicNs();
      return false;
    }
    // End of file, EIO from a pty whose master is gone, ECONNRESET.
    hung_up_ = true;
    return false;
  }
}

bool FdLine::FoundEmpty() {
  if (found_empty_ && MonotonicNs() - found_empty_ns_ >= kTrustEmptyNs) found_empty_ = false;
  return found_empty_;
}

bool FdLine::DoByteWaiting() {
  if (head_ < tail_ || (!FoundEmpty() && Fill())) return true;
  // Nothing came: a modem that lost the carrier says so only on DCD.
  if (DcdLow() || hung_up_) RaiseNotice();
  return false;
}

bool FdLine::DoReceive(uint8_t& byte) {
  if (!DoByteWaiting()) return false;
  byte = buffer_[head_++];
  return true;
}

void FdLine::FlushReceive() {
  if (!open_) return;
  head_ = tail_ = 0;
  for (int reads = 0; reads < kMaxFlushReads && Fill(); ++reads) {
    bool drained = tail_ < buffer_.size();
    head_ = tail_ = 0;
    if (drained) break;
  }
  if (DcdLow() || hung_up_) RaiseNotice();
}

bool FdLine::CarrierLost() {
  if (!open_) return false;
  if (DcdLow()) return true;
  // On one end a read says it as well (end of file, EIO, a reset), and
  // brings the bytes in: none is made while bytes are buffered, or once one
  // found nothing and the door has not waited since.
  if (one_end_) {
    if (head_ == tail_ && !FoundEmpty()) Fill();
    return hung_up_;
  }
  // POLLRDHUP: a TCP peer that closed shows only as readable otherwise.
  pollfd fds[2] = {{in_fd_, POLLIN | POLLRDHUP, 0}, {out_fd_, 0, 0}};
  nfds_t count = out_fd_ == in_fd_ ? 1 : 2;
  if (poll(fds, count, 0) <= 0) return false;
  if ((fds[0].revents & (kHangUpEvents | POLLRDHUP)) || (count == 2 && (fds[1].revents & kHangUpEvents))) return true;
  // Readable with nothing buffered may be the end of file; bytes read now
  // are kept for the receive.
  if ((fds[0].revents & POLLIN) && head_ == tail_) Fill();
  return hung_up_;
}

size_t FdLine::Write(std::string_view bytes, bool wait) {
  size_t done = 0;
  while (done < bytes.size() && !hung_up_) {
    ssize_t put = out_socket_ ? send(out_fd_, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
      last_write_ms_ = MonotonicMs();
    } else if (put == 0 || WouldBlock(errno)) {
      if (!wait) return done;
      if (!WaitForRoom()) break;
    } else if (errno != EINTR) {
      // EPIPE (SIGPIPE is ignored), ECONNRESET, EIO: the caller is gone.
      hung_up_ = true;
    }
  }
  // What is left is dropped: the caller hung up or the door is to go.
  if (done < bytes.size()) dropped_ = true;
  return bytes.size();
}

void FdLine::WriteKept(bool wait) {
  if (Kept() == 0) return;
  DcdLow();
  kept_head_ += Write(std::string_view(kept_).substr(kept_head_), wait);
  if (kept_head_ == kept_.size()) {
    kept_.clear();
    kept_head_ = 0;
  } else if (kept_head_ >= kept_.size() / 2) {
    kept_.erase(0, kept_head_);
    kept_head_ = 0;
  }
}

void FdLine::DropKept() {
  if (Kept() > 0) dropped_ = true;
  kept_.clear();
  kept_head_ = 0;
  try_at_ = kKeepBatch;
}

void FdLine::Send(std::string_view bytes) {
  dropped_ = !open_ || hung_up_;
  if (!open_) return;
  // A hang-up drops the rest; so does a signal to go while the caller takes
  // nothing. What is kept goes first.
  if (Kept() > 0) {
    kept_.append(bytes);
    WriteKept(true);
    DropKept();
  } else if (!bytes.empty()) {
    DcdLow();
    Write(bytes, true);
  }
  if (hung_up_) {
    DropKept();
    RaiseNotice();
  }
}

void FdLine::WillWait() {
  found_empty_ = false;
  Flush();
}

void FdLine::SendAhead(std::string_view bytes) {
  dropped_ = !open_ || hung_up_;
  if (!open_) return;
  if (!hung_up_) {
    kept_.append(bytes);
    if (Kept() >= try_at_ || Kept() >= kMostKept) {
      WriteKept(false);
      while (Kept() >= kMostKept && !hung_up_) {
        if (!WaitForRoom()) {
          DropKept();
          break;
        }
        WriteKept(false);
      }
      try_at_ = Kept() + kKeepBatch;
    }
  }
  if (hung_up_) {
    DropKept();
    RaiseNotice();
  }
}

void FdLine::Flush() {
  if (!open_) return;
  WriteKept(true);
  DropKept();
  if (hung_up_) RaiseNotice();
}

int FdLine::CarrierWatchMs() const { return open_ && has_modem_lines_ ? kCarrierWatchMs : -1; }

bool FdLine::Drain() {
  // Before the first Open or after Release the descriptors are not this
  // line's to look at.
  if (saved_.empty() || hung_up_) return false;
  Flush();
  if (hung_up_) return false;
  return LetTheReaderTake(in_fd_, out_fd_, last_write_ms_);
}

bool FdLine::WaitForRoom() {
  for (;;) {
    // The flags, then the poll: a signal from now on ends it (signals.h).
    if (TerminateRequested() || HangupRequested() || DcdLow()) return false;
    pollfd fds[2] = {{out_fd_, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
    nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    int ready = poll(fds, count, has_modem_lines_ ? kDcdRecheckMs : -1);
    if (ready < 0 && errno != EINTR) FailFromErrno(errno);
    // A signal that broke into poll left its byte too.
    if (ready < 0 || (count == 2 && (fds[1].revents & POLLIN))) DrainWake();
    if (ready < 0) continue;
    if (fds[0].revents & kHangUpEvents) {
      hung_up_ = true;
      return false;
    }
    if (fds[0].revents & POLLOUT) return true;
  }
}

}  // namespace platform
