// What every transport of the line shares: bytes given back and the notice.
#include "platform/line.h"

namespace platform {

bool Line::ByteWaiting() { return !pushed_back_.empty() || (IsOpen() && DoByteWaiting()); }

uint8_t Line::ReceiveByte() {
  if (!pushed_back_.empty()) {
    uint8_t byte = pushed_back_.front();
    pushed_back_.pop_front();
    return byte;
  }
  uint8_t byte = 0;
  if (!IsOpen() || !DoReceive(byte)) return 0;
  return byte;
}

void Line::PushBack(uint8_t byte) { pushed_back_.push_front(byte); }

void Line::ArmNotice() {
  notice_armed_ = true;
  notice_on_ = true;
}

void Line::NoticeOff() { notice_on_ = false; }

void Line::NoticeOn() { notice_on_ = true; }

void Line::RaiseNotice() {
  if (notice_armed_ && notice_on_) notice_pending_ = true;
}

}  // namespace platform
