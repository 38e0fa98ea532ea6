// The inherited line: the caller as a BBS hands it over on two descriptors
// (a pty, a socket or a pipe). It owns putting a tty into raw mode and back,
// the descriptors' non-blocking mode and back, a small receive buffer, and
// telling a hang-up from an idle caller. The descriptors themselves belong to
// the BBS: the line never closes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/line.h"

namespace platform {

class FdLine : public Line {
 public:
  FdLine(int in_fd, int out_fd);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  int Open(const LineSettings& settings) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  bool CarrierLost() override;
  void FlushReceive() override;
  void Send(std::string_view bytes) override;
  int PollFd() const override { return open_ ? in_fd_ : -1; }

 protected:
  bool DoByteWaiting() override;
  bool DoReceive(uint8_t& byte) override;

 private:
  // What Open changed on one descriptor (or tty), to be put back at Close.
  struct Saved;

  // Reads what is there into the buffer; false when nothing came.
  bool Fill();
  // The caller is gone: no more bytes will come or be taken.
  void HangUp();
  // Waits until out_fd_ takes more; false when the rest is to be dropped.
  bool WaitForRoom();

  int in_fd_;
  int out_fd_;
  bool open_ = false;
  bool hung_up_ = false;
  // The device reports DCD (a serial tty); ptys and sockets do not.
  bool has_modem_lines_ = false;
  std::vector<std::unique_ptr<Saved>> saved_;
  std::array<uint8_t, 4096> buffer_{};
  size_t head_ = 0;
  size_t tail_ = 0;
};

}  // namespace platform
