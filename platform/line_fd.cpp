// The inherited line on two descriptors: raw mode, non-blocking reads into a
// small buffer, sends that wait in poll, and hang-up detection.
#include "platform/line_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/signals.h"

namespace platform {

struct FdLine::Saved {
  int fd = -1;
  int flags = 0;
  bool is_tty = false;
  termios modes{};
};

namespace {

// What raw mode clears. The BBS hands over a pty in cooked mode; every byte
// the caller types must reach the door as typed, and every byte the door
// sends must reach the caller as sent.
struct RawClear {
  tcflag_t termios::*field;
  tcflag_t bits;
};
constexpr RawClear kRawClear[] = {
    // ^S/^Q are the door's keys (pause, resume), not flow control; CR stays CR.
    {&termios::c_iflag, IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | IGNBRK | PARMRK},
    // LF must not become CR LF: the door sends its own line ends.
    {&termios::c_oflag, OPOST},
    // No line editing, no echo, ^C and ^Z are plain bytes.
    {&termios::c_lflag, ICANON | ECHO | ECHONL | ISIG | IEXTEN},
    {&termios::c_cflag, CSIZE | PARENB},
};

void MakeRaw(termios& modes) {
  for (const RawClear& clear : kRawClear) modes.*clear.field &= ~clear.bits;
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
}

// A BBS hands the caller over as a tty, a socket or a pipe; /dev/null, other
// character devices and regular files mean there is no caller.
bool IsLineDescriptor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  if (S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode)) return true;
  return S_ISCHR(info.st_mode) && isatty(fd);
}

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// After a signal that is not ours to take, the wake-up stays readable; the
// send then looks at the terminate flag this often instead of spinning.
constexpr int kRecheckMs = 100;

// FlushReceive stops after this many buffer-fuls, so a caller who floods the
// line cannot hold the door in it.
constexpr int kMaxFlushReads = 256;

constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

FdLine::FdLine(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

FdLine::~FdLine() { Close(); }

int FdLine::Open(const LineSettings&) {
  if (open_) return kDriverPresent;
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
      Close();
      FailFromErrno(err);
    }
    if (isatty(fd)) {
      if (tcgetattr(fd, &saved->modes) == 0) {
        saved->is_tty = true;
        termios raw = saved->modes;
        MakeRaw(raw);
        tcsetattr(fd, TCSANOW, &raw);
      } else if (errno == EIO) {
        // The caller hung up before the door started.
        hung_up_ = true;
      }
    }
    saved_.push_back(std::move(saved));
    open_ = true;  // from here on Close puts back what was changed
    if (fcntl(fd, F_SETFL, saved_.back()->flags | O_NONBLOCK) != 0) {
      int err = errno;
      Close();
      FailFromErrno(err);
    }
  }
  int bits = 0;
  has_modem_lines_ = ioctl(in_fd_, TIOCMGET, &bits) == 0;
  open_ = true;
  return kDriverPresent;
}

void FdLine::Close() {
  if (!open_) return;
  // Errors are ignored: a hung-up tty refuses its settings, and there is
  // nothing better to do with the descriptors than leave them.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    const Saved& saved = **it;
    if (saved.is_tty) tcsetattr(saved.fd, TCSANOW, &saved.modes);
    fcntl(saved.fd, F_SETFL, saved.flags);
  }
  saved_.clear();
  open_ = false;
}

bool FdLine::Fill() {
  if (hung_up_) return false;
  head_ = tail_ = 0;
  for (;;) {
    ssize_t got = read(in_fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      tail_ = static_cast<size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && WouldBlock(errno)) return false;
    // End of file, EIO from a pty whose master is gone, ECONNRESET.
    hung_up_ = true;
    return false;
  }
}

bool FdLine::DoByteWaiting() {
  if (head_ < tail_ || Fill()) return true;
  if (hung_up_) RaiseNotice();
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
  if (hung_up_) RaiseNotice();
}

bool FdLine::CarrierLost() {
  if (!open_) return false;
  if (hung_up_) return true;
  if (has_modem_lines_) {
    int bits = 0;
    if (ioctl(in_fd_, TIOCMGET, &bits) == 0) return (bits & TIOCM_CAR) == 0;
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

void FdLine::Send(std::string_view bytes) {
  if (!open_) return;
  const char* next = bytes.data();
  size_t left = bytes.size();
  // A hang-up drops the rest; so does a terminate request while the caller
  // takes nothing.
  while (left > 0 && !hung_up_) {
    ssize_t put = write(out_fd_, next, left);
    if (put > 0) {
      next += put;
      left -= static_cast<size_t>(put);
    } else if (put == 0 || WouldBlock(errno)) {
      if (!WaitForRoom()) break;
    } else if (errno != EINTR) {
      // EPIPE (SIGPIPE is ignored), ECONNRESET, EIO: the caller is gone.
      hung_up_ = true;
    }
  }
  if (hung_up_) RaiseNotice();
}

bool FdLine::WaitForRoom() {
  bool wake_seen = false;
  for (;;) {
    if (TerminateRequested()) return false;
    pollfd fds[2] = {{out_fd_, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
    nfds_t count = fds[1].fd >= 0 && !wake_seen ? 2 : 1;
    int ready = poll(fds, count, wake_seen ? kRecheckMs : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      FailFromErrno(errno);
    }
    if (fds[0].revents & kHangUpEvents) {
      hung_up_ = true;
      return false;
    }
    if (fds[0].revents & POLLOUT) return true;
    if (count == 2 && fds[1].revents != 0) wake_seen = true;
  }
}

}  // namespace platform
