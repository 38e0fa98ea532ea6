// The line the program installs. It picks the transport from the settings:
// the inherited line on fd 0 and 1 (FdLine) for a BBS that hands the caller
// over, or a serial device, which is not there yet (Open answers 0). The
// notice and given-back bytes live here, where the framework arms and reads
// them; the transport's own notice is only forwarded.
#pragma once

#include <memory>
#include <string_view>

#include "platform/line.h"

namespace platform {

class SystemLine : public Line {
 public:
  // The inherited line's descriptors; tests put a socket pair in their place.
  explicit SystemLine(int inherited_in_fd = 0, int inherited_out_fd = 1);
  ~SystemLine() override;
  SystemLine(const SystemLine&) = delete;
  SystemLine& operator=(const SystemLine&) = delete;

  int Open(const LineSettings& settings) override;
  void Close() override;
  bool IsOpen() const override;
  bool CarrierLost() override;
  void FlushReceive() override;
  void Send(std::string_view bytes) override;
  int PollFd() const override;

 protected:
  bool DoByteWaiting() override;
  bool DoReceive(uint8_t& byte) override;

 private:
  // A hang-up the transport saw becomes this line's notice (if armed and on).
  void ForwardNotice();

  int inherited_in_fd_;
  int inherited_out_fd_;
  std::unique_ptr<Line> transport_;
  bool transport_is_inherited_ = false;
};

}  // namespace platform
