/*
 * Runs a door in simulated time, without sleeping. World installs the services and links the clock
 * to the scripted line and keyboard, which keep their events in order of monotonic time. When the
 * door waits, the clock jumps to the deadline or the next event, whichever is earlier, and the
 * following read finds what has come due. Time of day is kept apart from monotonic time, so a test
 * can change the clock without setting off scripted events.
 */
#include "framework/testing/fake_services.h"

#include <algorithm>
#include <stdexcept>

#include "framework/fresh_run.h"
#include "framework/state/door_clock.h"
#include "framework/state/door_state.h"
#include "platform/platform.h"

namespace fake {

namespace {
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): year, then month, as dates are written
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap years only when divisible by 400: 2000 is one, 1900 is not. The month
  // must be 1 to 12.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}
}  // namespace

FakeClock::FakeClock() = default;

platform::TimeOfDay FakeClock::Now() {
  int64_t s = wall_ms_ / 1000;
  return {static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
}

platform::CalendarDate FakeClock::Today() { return date_; }

// Exactly on a second this gives 1000, never 0, so a wait for the next second lets time pass.
int64_t FakeClock::MsToNextSecond() { return 1000 - wall_ms_ % 1000; }

void FakeClock::Advance(int64_t ms) {
  // Monotonic time never runs backwards; Wait relies on this when its target is already past.
  if (ms <= 0) return;
  monotonic_ms_ += ms;
  wall_ms_ += ms;
  // One step may cross several midnights, and each carries the date on by a day, through month and
  // year ends.
  while (wall_ms_ >= kDayMs) {
    wall_ms_ -= kDayMs;
    if (++date_.day > DaysInMonth(date_.year, date_.month)) {
      date_.day = 1;
      if (++date_.month > 12) {
        date_.month = 1;
        ++date_.year;
      }
    }
  }
}

void FakeClock::SetTime(int hour, int minute, int second, int millisecond) {
  wall_ms_ = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
}

void FakeClock::SetDate(int year, int month, int day) { date_ = {year, month, day}; }

void FakeClock::Wait(const platform::WakeTime& wake, unsigned sources) {
  // Counted before anything else, so waits that let no time pass also reach the limit.
  if (++waits > max_waits) throw std::runtime_error("fake clock: the door spins, waiting again and again");
  int64_t target = wake.monotonic_ms;
  if (wake.second_of_day >= 0) {
    const int32_t now_second = static_cast<int32_t>(wall_ms_ / 1000);
    int64_t ahead_ms = 0;
    // A second already reached leaves ahead_ms at 0, and the wait ends at once.
    if (platform::SecondBefore(now_second, wake.second_of_day)) {
      // Wraps over midnight: from second 86390 to second 10 the remainder is -86380, and adding a
      // day makes it 20.
      int32_t ahead = (wake.second_of_day - now_second) % platform::kSecondsPerDay;
      if (ahead < 0) ahead += platform::kSecondsPerDay;
      // Takes off the part of the current second already gone: 20 seconds ahead at .250 is 19750
      // ms.
      ahead_ms = ahead * 1000LL - wall_ms_ % 1000;
    }
    target = std::min(target, monotonic_ms_ + ahead_ms);
  }
  if (next_event) {
    int64_t event = next_event(sources);
    if (event >= 0 && event < target) target = event;
  }
  if (target == platform::WakeTime::kNever) throw std::runtime_error("fake clock: the door waits for ever");
  if (target > monotonic_ms_) ++sleeps;
  Advance(target - monotonic_ms_);
}

std::vector<std::string> FakeProcess::Arguments() {
  if (!arguments.empty()) return arguments;
  std::vector<std::string> words;
  std::string word;
  // The added blank ends the last word, which would otherwise be lost; runs of blanks make no
  // empty words.
  for (char c : command_tail + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

platform::DescriptorKind FakeProcess::StartingDescriptor(int fd) {
  auto it = descriptors.find(fd);
  return it == descriptors.end() ? platform::DescriptorKind::kClosed : it->second;
}

bool FakeProcess::SameStartingDescriptor(int fd_a, int fd_b) {
  // A descriptor shares a device with itself only if it was open, that is, listed. Pairs match in
  // either order but are not chained: {0,1} and {1,2} do not join 0 and 2.
  if (fd_a == fd_b) return descriptors.contains(fd_a);
  for (const auto& [a, b] : same_descriptors) {
    if ((a == fd_a && b == fd_b) || (a == fd_b && b == fd_a)) return true;
  }
  return false;
}

int FakeLine::Open(const platform::LineSettings& settings) {
  last_settings = settings;
  ++opens;
  open_ = true;
  return presence_answer;
}

void FakeLine::Close() {
  if (!open_) return;
  ++closes;
  // Cleared before the callback, so a Close made from inside it does nothing.
  open_ = false;
  if (on_close) on_close();
}

bool FakeLine::CarrierLost() { return open_ && HungUp(); }

void FakeLine::CallerSends(int64_t at_ms, std::string bytes) {
  // Inserts after entries of the same time, so bytes scripted for one moment arrive in the order
  // they were scripted.
  auto it = std::upper_bound(pending_.begin(), pending_.end(), at_ms,
                             [](int64_t t, const Pending& p) { return t < p.at_ms; });
  pending_.insert(it, Pending{at_ms, std::move(bytes)});
}

int64_t FakeLine::NextEvent() const {
  int64_t next = -1;
  int64_t now = clock_.MonotonicMs();
  // Bytes already buffered count as an event now, so a wait returns without moving the clock.
  if (!ready_.empty()) return now;
  if (!pending_.empty()) next = pending_.front().at_ms;
  // A hang-up wakes a wait only until its moment has passed; after that the line's state tells of
  // it.
  if (hang_up_wakes && hangup_at_ >= now && (next < 0 || hangup_at_ < next)) next = hangup_at_;
  return next;
}

bool FakeLine::DoByteWaiting() {
  int64_t now = clock_.MonotonicMs();
  while (!pending_.empty() && pending_.front().at_ms <= now) {
    ready_.insert(ready_.end(), pending_.front().bytes.begin(), pending_.front().bytes.end());
    pending_.erase(pending_.begin());
  }
  // The notice waits until the buffer is empty, so bytes that came before the hang-up are still
  // read.
  if (ready_.empty() && HungUp()) RaiseNotice();
  return !ready_.empty();
}

bool FakeLine::DoReceive(uint8_t& byte) {
  if (!DoByteWaiting()) return false;
  byte = static_cast<uint8_t>(ready_.front());
  ready_.pop_front();
  return true;
}

void FakeLine::FlushReceive() {
  // Called to move the due bytes into the buffer, so they are dropped too; bytes scripted for
  // later stay.
  DoByteWaiting();
  ready_.clear();
}

void FakeLine::Send(std::string_view bytes) {
  if (!open_) return;
  if (HungUp()) {
    RaiseNotice();
    return;
  }
  sent.append(bytes);
  sends.emplace_back(bytes);
  if (on_send) on_send(bytes);
}

std::string FakeKeyboard::ReadKey() {
  // An empty string means no key is due yet; each call takes one key at most.
  if (keys_.empty() || keys_.front().at_ms > clock_.MonotonicMs()) return {};
  std::string key = keys_.front().key;
  keys_.erase(keys_.begin());
  return key;
}

void FakeKeyboard::Press(int64_t at_ms, std::string key) {
  auto it = std::upper_bound(keys_.begin(), keys_.end(), at_ms, [](int64_t t, const Key& k) { return t < k.at_ms; });
  keys_.insert(it, Key{at_ms, std::move(key)});
}

int64_t FakeKeyboard::NextEvent() const { return keys_.empty() ? -1 : keys_.front().at_ms; }

std::string FakeProcess::GetEnv(const std::string& name) {
  auto it = environment.find(name);
  return it == environment.end() ? std::string() : it->second;
}

bool FakeProcess::RunShell(const std::string& notice) {
  if (!has_terminal) return false;
  ++shells;
  shell_notice = notice;
  if (during_shell) during_shell();
  return true;
}

World::World() {
  platform::InstallServices({&line, &keyboard, &clock, &process});
  hingework::StartFreshRun();
  // The sources mask decides who may end a wait: a key due sooner is ignored when only the line is
  // waited for. The lambda keeps a pointer to this World, which therefore can't be copied.
  clock.next_event = [this](unsigned sources) {
    int64_t next = -1;
    auto take = [&next](int64_t t) {
      if (t >= 0 && (next < 0 || t < next)) next = t;
    };
    if (sources & platform::kWaitLine) take(line.NextEvent());
    if (sources & platform::kWaitKeyboard) take(keyboard.NextEvent());
    return next;
  };
}

void World::StartRemoteSession(int hour, int minute, int second) {
  // The time is set before the door's start is marked, so the session begins at the given hour.
  clock.SetTime(hour, minute, second);
  hingework::MarkDoorStart();
  hingework::DoorState& door = hingework::door;
  door.ansi_mode = true;
  door.colour_mode = true;
  door.local_display = true;
  door.local_mode = false;
  door.drop_file_kind = 5;
  door.minutes_left_at_start = 60;
  door.minutes_left = 60;
  // Minutes since midnight: 10:30 gives 630.
  door.logon_minute = static_cast<int16_t>(hour * 60 + minute);
  line.Open({});
  line.ArmNotice();
}

World::~World() {
  platform::SetTerminalPainter(nullptr);
  platform::InstallServices({});
}

}  // namespace fake
