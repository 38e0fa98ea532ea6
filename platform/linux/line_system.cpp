// Choosing the transport and passing every call through it and the filters.
#include "platform/linux/line_system.h"

#include "platform/charset_filter.h"
#include "platform/linux/line_connect.h"
#include "platform/linux/line_fd.h"
#include "platform/linux/line_serial.h"
#include "platform/telnet_filter.h"

namespace platform {

namespace {

// What the transport is: a connection to the BBS, the inherited pair, one
// handed-over descriptor, or a device by its path.
bool Connects(const LineSettings& settings) { return settings.connect_port > 0 || !settings.connect_path.empty(); }

std::string TransportName(const LineSettings& settings) {
  if (Connects(settings)) return "connect " + settings.connect_path + ":" + std::to_string(settings.connect_port);
  if (settings.fossil) return "inherited";
  if (settings.descriptor >= 0) return "descriptor " + std::to_string(settings.descriptor);
  return settings.device;
}

// A receive takes at most this much from the transport to filter at once.
constexpr size_t kFilterPiece = 4096;

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): in, then out, as descriptors 0 and 1
SystemLine::SystemLine(int inherited_in_fd, int inherited_out_fd)
    : inherited_in_fd_(inherited_in_fd), inherited_out_fd_(inherited_out_fd) {}

SystemLine::~SystemLine() { Release(); }

int SystemLine::Open(const LineSettings& settings) {
  Close();
  const std::string name = TransportName(settings);
  // The same transport is kept across close and reopen (the idle
  // re-initialisation), with what it already knows about the caller.
  if (!transport_ || transport_device_ != name) {
    if (transport_) transport_->Release();
    if (Connects(settings)) {
      transport_ = std::make_unique<ConnectedLine>(settings.connect_port, settings.connect_path);
    } else if (settings.fossil) {
      transport_ = std::make_unique<FdLine>(inherited_in_fd_, inherited_out_fd_);
    } else if (settings.descriptor >= 0) {
      const int out = settings.descriptor_out >= 0 ? settings.descriptor_out : settings.descriptor;
      transport_ = std::make_unique<FdLine>(settings.descriptor, out,
                                            settings.serial_descriptor ? TtyRole::kSerialDevice : TtyRole::kInherited);
    } else {
      transport_ = std::make_unique<SerialLine>(settings.device);
    }
    transport_device_ = name;
    filters_.clear();
    filtered_.clear();
    // Telnet's commands come out before the caller's UTF-8 is decoded, and
    // the door's bytes are UTF-8 before telnet doubles 0xFF (which UTF-8
    // never holds).
    if (settings.telnet) filters_.push_back(std::make_unique<TelnetFilter>());
    if (settings.charset == LineCharset::kUtf8) filters_.push_back(std::make_unique<CharsetFilter>());
    // Every hang-up the transport sees is passed on; this line decides
    // whether the notice is armed and on.
    transport_->ArmNotice();
  }
  headless_ = settings.headless;
  int answer = transport_->Open(settings);
  if (answer != kDriverPresent) transport_->Close();
  device_unreachable_ = !settings.fossil && settings.descriptor < 0 && answer != kDriverPresent;
  return answer;
}

void SystemLine::Close() {
  if (transport_) transport_->Close();
}

void SystemLine::Release() {
  if (transport_) transport_->Release();
}

bool SystemLine::Drain() { return transport_ && transport_->Drain(); }

std::string SystemLine::WhyNotOpen() const { return transport_ ? transport_->WhyNotOpen() : std::string(); }

bool SystemLine::RunsOn(int fd) const { return transport_ && transport_->RunsOn(fd); }

bool SystemLine::IsOpen() const { return transport_ && transport_->IsOpen(); }

bool SystemLine::CarrierLost() { return device_unreachable_ || (IsOpen() && transport_->CarrierLost()); }

void SystemLine::FlushReceive() {
  if (device_unreachable_) RaiseNotice();
  if (!IsOpen()) return;
  filtered_.clear();
  transport_->FlushReceive();
  ForwardNotice();
}

void SystemLine::Send(std::string_view bytes) { PassToCaller(&Line::Send, bytes); }

int SystemLine::PollFd() const { return IsOpen() ? transport_->PollFd() : -1; }

void SystemLine::SendAhead(std::string_view bytes) { PassToCaller(&Line::SendAhead, bytes); }

void SystemLine::PassToCaller(void (Line::*send)(std::string_view), std::string_view bytes) {
  if (device_unreachable_) RaiseNotice();
  if (!IsOpen()) return;
  if (filters_.empty()) {
    (transport_.get()->*send)(bytes);
  } else {
    SendThroughFilters(
        bytes, filters_,
        [this, &send](std::string_view converted) {
          (transport_.get()->*send)(converted);
          return !transport_->DroppedLastSend();
        },
        filter_room_);
  }
  ForwardNotice();
}

void SystemLine::Flush() {
  if (!IsOpen()) return;
  transport_->Flush();
  ForwardNotice();
}

void SystemLine::WillWait() {
  if (transport_) transport_->WillWait();
}

int SystemLine::CarrierWatchMs() const { return IsOpen() ? transport_->CarrierWatchMs() : -1; }

bool SystemLine::DoByteWaiting() {
  if (filters_.empty()) {
    bool waiting = transport_->ByteWaiting();
    ForwardNotice();
    return waiting;
  }
  // What the caller sent, through the filters, until something is left for
  // the door or the transport has nothing more.
  while (filtered_.empty() && transport_->ByteWaiting()) {
    std::string piece;
    while (piece.size() < kFilterPiece && transport_->ByteWaiting())
      piece += static_cast<char>(transport_->ReceiveByte());
    for (const auto& filter : filters_) {
      std::string out;
      filter->FromCaller(piece, out);
      piece.swap(out);
    }
    filtered_.insert(filtered_.end(), piece.begin(), piece.end());
  }
  ForwardNotice();
  return !filtered_.empty();
}

bool SystemLine::DoReceive(uint8_t& byte) {
  if (!DoByteWaiting()) return false;
  if (filters_.empty()) {
    byte = transport_->ReceiveByte();
  } else {
    byte = static_cast<uint8_t>(filtered_.front());
    filtered_.pop_front();
  }
  return true;
}

void SystemLine::ForwardNotice() {
  if (!transport_->NoticePending()) return;
  transport_->ClearNotice();
  RaiseNotice();
}

}  // namespace platform
