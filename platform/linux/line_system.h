// The line the program installs. It picks the transport from the settings:
// a connection the door makes to where the BBS listens (ConnectedLine), the
// inherited line on fd 0 and 1 (FdLine) for a BBS that hands the caller
// over (/FD), the one descriptor a DOOR32.SYS names (FdLine), or the serial
// device named for COM n (SerialLine); and it runs the filters the settings
// ask for (telnet, then the charset) between the transport and the door. The notice and
// given-back bytes live here, where the framework arms and reads them; the
// transport's own notice is only forwarded.
//
// A serial device that cannot be opened answers 0 (the framework does not
// check the answer on that path) and then counts as a lost carrier: sends
// and flushes raise the notice and CarrierLost() is true, so the session
// ends through CarrierLost at its first step, with the drop file written
// back, instead of serving nobody until the inactivity limit.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.h"
#include "platform/line_filter.h"
#include "platform/linux/line_fd.h"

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
  void Release() override;
  bool IsOpen() const override;
  bool CarrierLost() override;
  void FlushReceive() override;
  void Send(std::string_view bytes) override;
  int PollFd() const override;
  void SendAhead(std::string_view bytes) override;
  void Flush() override;
  void WillWait() override;
  int CarrierWatchMs() const override;
  bool Drain() override;
  std::string WhyNotOpen() const override;

  // True when the line runs on this descriptor or its device: then it is
  // the caller's, never the sysop's terminal.
  bool RunsOn(int fd) const;
  // The settings said descriptors 0 and 1 are the BBS's, not the sysop's.
  bool Headless() const { return headless_; }

 protected:
  bool DoByteWaiting() override;
  bool DoReceive(uint8_t& byte) override;

 private:
  // A hang-up the transport saw becomes this line's notice (if armed and on).
  void ForwardNotice();
  // Send or SendAhead of the transport, through the filters: converted no
  // further than the transport takes it.
  void PassToCaller(void (Line::*send)(std::string_view), std::string_view bytes);

  int inherited_in_fd_;
  int inherited_out_fd_;
  std::unique_ptr<FdLine> transport_;
  // What transport_ is (the inherited pair, a descriptor, a device path).
  std::string transport_device_;
  // Nearest the transport first; what they made of the caller's bytes waits
  // here.
  std::vector<std::unique_ptr<LineFilter>> filters_;
  std::deque<char> filtered_;
  FilterRoom filter_room_;  // reused by every send through the filters
  bool device_unreachable_ = false;
  bool headless_ = false;
};

}  // namespace platform
