// Reading the sysop's terminal for keys.
#include "platform/linux/keyboard_tty.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/failure.h"

namespace platform {

namespace {

// What one read takes: far more than a burst of key presses holds.
constexpr size_t kReadChunk = 256;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TtyKeyboard::TtyKeyboard(int fd, const std::vector<KeyString>& terminfo_keys, int erase_char, Charset charset)
    : fd_(fd), decoder_(terminfo_keys, erase_char, charset) {}

int TtyKeyboard::PollFd() const { return gone_ ? -1 : fd_; }

std::string TtyKeyboard::ReadKey() {
  for (;;) {
    // Keys already decoded come first, so the buffer never outgrows a read.
    int64_t now = NowMs();
    std::string key = decoder_.Next(now);
    if (!key.empty()) return key;
    ReadAvailable(0);
    now = NowMs();
    key = decoder_.Next(now);
    if (!key.empty() || !decoder_.Waiting() || gone_) {
      if (key.empty() && gone_) key = decoder_.Next(decoder_.WaitUntil());
      return key;
    }
    // A partial sequence: give the rest a moment to arrive; once the moment
    // has passed the decoder settles it on the next turn.
    ReadAvailable(static_cast<int>(std::max<int64_t>(decoder_.WaitUntil() - now, 0)));
  }
}

void TtyKeyboard::ReadAvailable(int timeout_ms) {
  if (gone_) return;
  pollfd p{fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) return;
    FailFromErrno(errno);
  }
  if (ready == 0) return;
  if ((p.revents & POLLIN) == 0) {
    gone_ = true;  // POLLHUP, POLLERR or POLLNVAL with nothing left to read
    return;
  }
  char bytes[kReadChunk];
  ssize_t n = read(fd_, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(n)), NowMs());
  } else if (n == 0 || errno == EIO) {
    gone_ = true;
  } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
    FailFromErrno(errno);
  }
}

}  // namespace platform
