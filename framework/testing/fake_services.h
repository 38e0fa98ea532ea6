// The fake services the harness (hingework/testing.h) and the framework's own
// tests run a door on: a clock that jumps to the next scripted event instead
// of waiting, a line that delivers scripted caller bytes and captures what is
// sent, scripted sysop keys, and a process with its own arguments and
// environment.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/process.h"

namespace fake {

class FakeClock : public platform::Clock {
 public:
  FakeClock();
  platform::TimeOfDay Now() override;
  platform::CalendarDate Today() override;
  int64_t MonotonicMs() override { return monotonic_ms_; }
  int64_t Ms() const { return monotonic_ms_; }
  int64_t MsToNextSecond() override;
  using platform::Clock::Wait;
  void Wait(const platform::WakeTime& wake, unsigned sources) override;

  // Sets the time of day (and the date) without moving the monotonic clock,
  // as a clock change does.
  void SetTime(int hour, int minute, int second, int millisecond = 0);
  void SetDate(int year, int month, int day);
  // Lets time pass.
  void Advance(int64_t ms);

  // Wakes a wait when the monotonic clock reaches it (the line and keyboard
  // register their scripted events here).
  std::function<int64_t(unsigned sources)> next_event;  // -1 = none
  // More waits than this is a door that spins (on a deadline already past,
  // which lets no fake time pass); it fails at once instead of at the test's
  // time-out. A wait with nothing to wake it fails too.
  int max_waits = 100'000;
  int waits = 0;
  // The waits that let time pass: a real wait would have slept.
  int sleeps = 0;

 private:
  int64_t monotonic_ms_ = 1'000'000;
  int64_t wall_ms_ = 10LL * 3600 * 1000;  // time of day, ms since midnight
  platform::CalendarDate date_{2026, 12, 20};
};

class FakeLine : public platform::Line {
 public:
  explicit FakeLine(FakeClock& clock) : clock_(clock) {}

  int Open(const platform::LineSettings& settings) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  bool CarrierLost() override;
  void FlushReceive() override;
  void Send(std::string_view bytes) override;
  int PollFd() const override { return -1; }
  int CarrierWatchMs() const override { return carrier_watch_ms; }
  std::string WhyNotOpen() const override { return why_not_open; }

  // The caller sends these bytes once the monotonic clock reaches at_ms.
  void CallerSends(int64_t at_ms, std::string bytes);
  // The caller hangs up at at_ms.
  void HangUpAt(int64_t at_ms) { hangup_at_ = at_ms; }
  // Time of the next scripted byte or hang-up still to come; -1 for none.
  int64_t NextEvent() const;
  // Every byte the caller was scripted to send has been read (or flushed).
  bool AllReceived() const { return pending_.empty() && ready_.empty(); }

  std::string sent;                               // every byte sent, in order
  std::vector<std::string> sends;                 // each Send call's bytes
  std::function<void(std::string_view)> on_send;  // a caller that answers
  std::function<void()> on_close;
  // A modem whose carrier drop wakes no wait: the editor must look.
  int carrier_watch_ms = -1;
  bool hang_up_wakes = true;
  int presence_answer = platform::kDriverPresent;
  std::string why_not_open;  // with a presence answer of 0
  platform::LineSettings last_settings;
  int opens = 0;
  int closes = 0;

 protected:
  bool DoByteWaiting() override;
  bool DoReceive(uint8_t& byte) override;

 private:
  bool HungUp() const { return hangup_at_ >= 0 && clock_.MonotonicMs() >= hangup_at_; }
  struct Pending {
    int64_t at_ms;
    std::string bytes;
  };
  FakeClock& clock_;
  std::vector<Pending> pending_;  // in order of time
  std::deque<char> ready_;        // a long answer is taken a byte a pass
  bool open_ = false;
  int64_t hangup_at_ = -1;
};

class FakeKeyboard : public platform::Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}
  std::string ReadKey() override;
  int PollFd() const override { return -1; }

  // The sysop presses a key (a character, or platform::ExtendedKey) at at_ms.
  void Press(int64_t at_ms, std::string key);
  int64_t NextEvent() const;
  size_t KeysLeft() const { return keys_.size(); }

 private:
  struct Key {
    int64_t at_ms;
    std::string key;
  };
  FakeClock& clock_;
  std::vector<Key> keys_;
};

class FakeProcess : public platform::Process {
 public:
  // `arguments` when set, else `command_tail` split at its blanks.
  std::vector<std::string> Arguments() override;
  platform::DescriptorKind StartingDescriptor(int fd) override;
  bool SameStartingDescriptor(int fd_a, int fd_b) override;
  std::string GetEnv(const std::string& name) override;
  bool HasTerminal() override { return has_terminal; }
  bool RunShell(const std::string& notice) override;
  void Diagnose(const std::string& line) override { diagnostics.push_back(line); }
  void WriteStandardError(const std::string& bytes) override { standard_error += bytes; }
  void Say(const std::string& line) override { said.push_back(line); }

  std::string command_tail;
  std::string shell_notice;
  std::vector<std::string> arguments;
  std::vector<std::string> diagnostics;
  std::string standard_error;  // the bytes written as they are
  std::vector<std::string> said;
  // What the descriptors were at the start (closed when not named), and
  // which of them share a device: fd 0 and 1 a pty by default, standard
  // error another terminal (the sysop's, or the BBS's log).
  std::map<int, platform::DescriptorKind> descriptors = {{0, platform::DescriptorKind::kTerminal},
                                                         {1, platform::DescriptorKind::kTerminal},
                                                         {2, platform::DescriptorKind::kTerminal}};
  std::vector<std::pair<int, int>> same_descriptors = {{0, 1}};
  std::map<std::string, std::string> environment;
  bool has_terminal = true;
  int shells = 0;
  std::function<void()> during_shell;
};

// One fake world, installed for the life of the object: the services above,
// a fresh console, a zeroed door state and cleared signal flags.
struct World {
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // A caller with an ANSI colour terminal on an open, watched line: the
  // door started at the given time with an hour left, the caller logged on
  // at that minute, and a drop-file kind that writes nothing back.
  void StartRemoteSession(int hour = 10, int minute = 0, int second = 0);

  // Now on the monotonic clock, and a time that many ms from now.
  int64_t Now() const { return clock.Ms(); }
  int64_t In(int64_t ms) const { return clock.Ms() + ms; }

  FakeClock clock;
  FakeLine line{clock};
  FakeKeyboard keyboard{clock};
  FakeProcess process;
};

}  // namespace fake
