// InputWait, and WaitForKey on it.
#include "framework/input/key_wait.h"

#include <algorithm>
#include <string>

#include "framework/ending/session_end.h"
#include "framework/ending/time_watch.h"
#include "framework/input/line_input.h"
#include "framework/input/sysop_keys.h"
#include "framework/output/status_line.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int kRefreshPeriod = 30;

// The refresh runs once in each second of the time of day that is a multiple
// of the period; `refreshed` is the second it last ran in (-1: not yet).
bool RefreshDue(int32_t now, int32_t refreshed) { return now % kRefreshPeriod == 0 && now != refreshed; }

int32_t NextRefreshSecond(int32_t refreshed) {
  const int32_t now = ClockSeconds();
  return RefreshDue(now, refreshed) ? now : now - now % kRefreshPeriod + kRefreshPeriod;
}

// The caller's bytes this wait has read and not made a key of: they go back
// to the line, for whatever reads it next (an Ask, a chat) to take whole.
class HeldBytes {
 public:
  HeldBytes() = default;
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes() { GiveBack(); }
  platform::CallerKeyDecoder& decoder() { return decoder_; }
  void GiveBack() {
    const std::string held = decoder_.TakeHeld();
    for (auto byte = held.rbegin(); byte != held.rend(); ++byte) platform::line().PushBack(static_cast<uint8_t>(*byte));
  }

 private:
  platform::CallerKeyDecoder decoder_;
};

// The caller's next key, from what the line has now.
std::optional<platform::KeyPress> CallerKey(platform::CallerKeyDecoder& decoder) {
  platform::Line& line = platform::line();
  platform::Clock& clock = platform::clock();
  // A byte at a time, so that nothing after the key is taken from the line.
  while (line.ByteWaiting()) {
    decoder.Feed(line.ReceiveByte(), clock.MonotonicMs());
    if (std::optional<platform::KeyPress> key = decoder.Next(clock.MonotonicMs())) return key;
  }
  return decoder.Next(clock.MonotonicMs());
}

}  // namespace

void InputWait::Tend() {
  ActOnNotices();
  CheckTimeouts(door.last_activity_seconds);
  const int32_t now = ClockSeconds();
  if (RefreshDue(now, refreshed_)) {
    ShowStatusLine();
    refreshed_ = now;
  }
  if (RemotePresent() && platform::line().CarrierLost()) CarrierLost();
}

void InputWait::Sleep(int64_t until_ms) {
  platform::Line& line = platform::line();
  platform::Clock& clock = platform::clock();
  platform::WakeTime wake = TimeoutsDue(door.last_activity_seconds);
  wake.NoLaterThan(until_ms);
  wake.NoLaterThanSecond(NextRefreshSecond(refreshed_));
  if (RemotePresent() && line.CarrierWatchMs() > 0) wake.NoLaterThan(clock.MonotonicMs() + line.CarrierWatchMs());
  clock.Wait(wake, platform::kWaitLine | platform::kWaitKeyboard);
}

std::optional<platform::KeyPress> WaitForKey(int64_t time_limit_ms) {
  platform::ErrorSite site(site::kKeyCode);
  platform::Clock& clock = platform::clock();
  platform::console().SetCursorVisible(true);
  const int64_t deadline = time_limit_ms > 0 ? clock.MonotonicMs() + time_limit_ms : platform::WakeTime::kNever;
  door.last_activity_seconds = IntervalSeconds();
  InputWait wait;
  HeldBytes held;

  for (;;) {
    wait.Tend();
    const std::string local_key = platform::keyboard().ReadKey();
    if (!local_key.empty()) {
      door.last_activity_seconds = IntervalSeconds();
      const int code = KeyCode(local_key);
      if (SysopClaims(code)) {
        held.GiveBack();  // a chat reads the line itself
        SysopKey(code);
      } else if (std::optional<platform::KeyPress> key = platform::NameKey(local_key)) {
        return key;
      }
      continue;
    }
    if (RemotePresent()) {
      if (std::optional<platform::KeyPress> key = CallerKey(held.decoder())) {
        door.last_activity_seconds = IntervalSeconds();
        return key;
      }
    }
    if (clock.MonotonicMs() >= deadline) return std::nullopt;
    const platform::CallerKeyDecoder& decoder = held.decoder();
    wait.Sleep(decoder.Waiting() ? std::min(deadline, decoder.WaitUntil()) : deadline);
  }
}

char ChooseKey(std::string_view keys, char default_key, int64_t time_limit_ms) {
  platform::Clock& clock = platform::clock();
  const int64_t deadline = clock.MonotonicMs() + time_limit_ms;
  for (;;) {
    int64_t left = 0;
    if (time_limit_ms > 0) {
      left = deadline - clock.MonotonicMs();
      if (left <= 0) return 0;
    }
    const std::optional<platform::KeyPress> key = WaitForKey(left);
    if (!key) return 0;
    if (key->name == platform::NamedKey::kEnter && default_key != 0) return default_key;
    if (key->name != platform::NamedKey::kCharacter) continue;
    for (const char listed : keys) {
      if (platform::UpperAscii(listed) == platform::UpperAscii(key->character)) return listed;
    }
  }
}

}  // namespace hingework
