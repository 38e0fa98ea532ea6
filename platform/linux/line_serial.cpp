// Opening and closing the serial device around the descriptor line.
#include "platform/linux/line_serial.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/signals.h"

namespace platform {

SerialLine::SerialLine(std::string device, DcdReader dcd)
    : FdLine(-1, -1, TtyRole::kSerialDevice, std::move(dcd)), device_(std::move(device)) {}

SerialLine::~SerialLine() { SerialLine::Release(); }

int SerialLine::Open(const LineSettings& settings) {
  if (IsOpen()) return kDriverPresent;
  // Held across a Close: reopened as it stands.
  if (fd_ >= 0) return FdLine::Open(settings);
  if (device_.empty()) return 0;
  // O_NONBLOCK: a port without CLOCAL would otherwise wait here for DCD.
  // O_NOCTTY: the caller's line must never become the door's terminal, or
  // its hang-up would be signalled to the door's process group.
  int fd;
  do {
    fd = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  if (!isatty(fd)) {
    close(fd);
    return 0;
  }
  fd_ = fd;
  SetDescriptors(fd_, fd_);
  const int answer = FdLine::Open(settings);
  if (answer != kDriverPresent) SerialLine::Release();
  return answer;
}

void SerialLine::Release() {
  if (fd_ < 0) return;
  // Output that a caller who is gone, or a node told to go, will never see
  // would hold the close for the port's closing wait (30 s by default).
  if (HungUp() || HangupRequested() || TerminateRequested()) tcflush(fd_, TCOFLUSH);
  FdLine::Release();
  close(fd_);
  fd_ = -1;
  SetDescriptors(-1, -1);
}

}  // namespace platform
