// Choosing the transport and passing every call through to it.
#include "platform/line_system.h"

#include "platform/line_fd.h"
#include "platform/line_serial.h"

namespace platform {

SystemLine::SystemLine(int inherited_in_fd, int inherited_out_fd)
    : inherited_in_fd_(inherited_in_fd), inherited_out_fd_(inherited_out_fd) {}

SystemLine::~SystemLine() { Close(); }

int SystemLine::Open(const LineSettings& settings) {
  Close();
  const std::string device = settings.fossil ? std::string() : SerialDevicePath(settings.port);
  // The same transport is kept across close and reopen (the idle
  // re-initialisation), with what it already knows about the caller.
  if (!transport_ || transport_device_ != device) {
    if (settings.fossil) {
      transport_ = std::make_unique<FdLine>(inherited_in_fd_, inherited_out_fd_);
    } else {
      transport_ = std::make_unique<SerialLine>(device);
    }
    transport_device_ = device;
    // Every hang-up the transport sees is passed on; this line decides
    // whether the notice is armed and on.
    transport_->ArmNotice();
  }
  int answer = transport_->Open(settings);
  if (answer != kDriverPresent) transport_->Close();
  device_unreachable_ = !settings.fossil && answer != kDriverPresent;
  return answer;
}

void SystemLine::Close() {
  if (transport_) transport_->Close();
}

bool SystemLine::IsOpen() const { return transport_ && transport_->IsOpen(); }

bool SystemLine::CarrierLost() { return device_unreachable_ || (IsOpen() && transport_->CarrierLost()); }

void SystemLine::FlushReceive() {
  if (device_unreachable_) RaiseNotice();
  if (!IsOpen()) return;
  transport_->FlushReceive();
  ForwardNotice();
}

void SystemLine::Send(std::string_view bytes) {
  if (device_unreachable_) RaiseNotice();
  if (!IsOpen()) return;
  transport_->Send(bytes);
  ForwardNotice();
}

int SystemLine::PollFd() const { return IsOpen() ? transport_->PollFd() : -1; }

void SystemLine::SendAhead(std::string_view bytes) {
  if (device_unreachable_) RaiseNotice();
  if (!IsOpen()) return;
  transport_->SendAhead(bytes);
  ForwardNotice();
}

void SystemLine::Flush() {
  if (!IsOpen()) return;
  transport_->Flush();
  ForwardNotice();
}

int SystemLine::CarrierWatchMs() const { return IsOpen() ? transport_->CarrierWatchMs() : -1; }

bool SystemLine::DoByteWaiting() {
  bool waiting = transport_->ByteWaiting();
  ForwardNotice();
  return waiting;
}

bool SystemLine::DoReceive(uint8_t& byte) {
  if (!DoByteWaiting()) return false;
  byte = transport_->ReceiveByte();
  return true;
}

void SystemLine::ForwardNotice() {
  if (!transport_->NoticePending()) return;
  transport_->ClearNotice();
  RaiseNotice();
}

}  // namespace platform
