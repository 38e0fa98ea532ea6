// The serial-device transport: the caller on a serial port the BBS released
// (COM n in the drop file, no /FD), on the device the sysop named for it. It
// owns opening the device without waiting for carrier and without making it
// the door's controlling terminal, keeping it open and raw across the idle
// re-initialisation, and releasing it with the BBS's settings back and DTR
// left up, so the modem keeps the call. The byte pump, raw mode and DCD are
// the descriptor line's (line_fd.h).
//
// A pty has no modem lines: standing in for a serial port in tests, its
// carrier is "the master is open", seen as POLLHUP, EIO or end of file, as
// for the inherited line. Tests that need DCD itself pass their own reader.
#pragma once

#include <string>

#include "platform/linux/line_fd.h"

namespace platform {

class SerialLine : public FdLine {
 public:
  explicit SerialLine(std::string device, DcdReader dcd = ReadDcd);
  ~SerialLine() override;

  // kDriverPresent when the device opened as a tty; 0 (and nothing held)
  // when it is missing, refused, busy or not a tty. Never waits for DCD.
  int Open(const LineSettings& settings) override;
  void Release() override;

  const std::string& device() const { return device_; }

 private:
  std::string device_;
  int fd_ = -1;
};

}  // namespace platform
