// Keys by name on the fake platform: every form a caller's terminal sends
// for each key, whole and split across reads, reaches the door as that key;
// the sysop's keys stay the sysop's; a time-out is a result of its own; and
// the hot-key choice.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/input/key_wait.h"
#include "framework/state/door_state.h"
#include "hingework/hingework.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/named_keys.h"
#include "platform/signals.h"
#include "tests/support/fake_platform.h"

namespace hingework {
// How a failing case shows a key.
void PrintTo(const Key& key, std::ostream* out) {
  *out << "key " << static_cast<int>(key.name) << " character " << static_cast<int>(key.character);
}
}  // namespace hingework

using namespace hingework;
namespace scan = platform::scan;

namespace {

using namespace std::string_view_literals;

// Each key, and every form a caller's terminal sends it in.
struct KeyForms {
  Key key;
  std::vector<std::string_view> forms;
};

const std::vector<KeyForms> kForms = {
    {{KeyName::kUp}, {"\x1b[A", "\x1bOA"}},
    {{KeyName::kDown}, {"\x1b[B", "\x1bOB"}},
    {{KeyName::kRight}, {"\x1b[C", "\x1bOC"}},
    {{KeyName::kLeft}, {"\x1b[D", "\x1bOD"}},
    {{KeyName::kHome}, {"\x1b[H", "\x1b[1~", "\x1b[7~"}},
    {{KeyName::kEnd}, {"\x1b[F", "\x1b[4~", "\x1b[8~"}},
    {{KeyName::kInsert}, {"\x1b[2~"}},
    {{KeyName::kDelete}, {"\x1b[3~"}},
    {{KeyName::kPageUp}, {"\x1b[5~"}},
    {{KeyName::kPageDown}, {"\x1b[6~"}},
    {{KeyName::kF1}, {"\x1bOP", "\x1b[11~"}},
    {{KeyName::kF2}, {"\x1bOQ", "\x1b[12~"}},
    {{KeyName::kF3}, {"\x1bOR", "\x1b[13~"}},
    {{KeyName::kF4}, {"\x1bOS", "\x1b[14~"}},
    {{KeyName::kF5}, {"\x1b[15~"}},
    {{KeyName::kF6}, {"\x1b[17~"}},
    {{KeyName::kF7}, {"\x1b[18~"}},
    {{KeyName::kF8}, {"\x1b[19~"}},
    {{KeyName::kF9}, {"\x1b[20~"}},
    {{KeyName::kF10}, {"\x1b[21~"}},
    {{KeyName::kF11}, {"\x1b[23~"}},
    {{KeyName::kF12}, {"\x1b[24~"}},
    {{KeyName::kEsc}, {"\x1b"}},
    {{KeyName::kTab}, {"\t"}},
    {{KeyName::kBackspace}, {"\b", "\x7f"}},
    {{KeyName::kEnter}, {"\r", "\r\n", "\r\0"sv}},
    {{KeyName::kCharacter, 'q'}, {"q"}},
    {{KeyName::kCharacter, 1}, {"\x01"}},  // Ctrl-A
};

// Every way the form can come: whole, in two reads split at each byte, and
// a byte a read.
std::vector<std::vector<std::string>> Splits(const std::string& bytes) {
  std::vector<std::vector<std::string>> splits = {{bytes}};
  for (size_t at = 1; at < bytes.size(); ++at) splits.push_back({bytes.substr(0, at), bytes.substr(at)});
  if (bytes.size() > 2) {
    std::vector<std::string> each;
    for (char c : bytes) each.emplace_back(1, c);
    splits.push_back(each);
  }
  return splits;
}

class Keys : public ::testing::Test {
 protected:
  void SetUp() override { world.StartRemoteSession(10, 0, 1); }
  // The caller sends these reads 5 ms apart, starting `after_ms` from now.
  void CallerSends(int64_t after_ms, const std::vector<std::string>& reads) {
    int64_t at = world.In(after_ms);
    for (const std::string& read : reads) world.line.CallerSends(at += 5, read);
  }
  fake::World world;
};

TEST_F(Keys, EveryFormOfEveryKeyReachesTheDoorWholeAndSplit) {
  for (const KeyForms& key : kForms) {
    for (std::string_view form : key.forms) {
      for (const std::vector<std::string>& reads : Splits(std::string(form))) {
        SCOPED_TRACE(::testing::PrintToString(reads));
        CallerSends(0, reads);
        // A key after it, once any Esc wait is over: nothing of the form is left.
        CallerSends(200, {"z"});
        EXPECT_EQ(WaitKey(), key.key);
        EXPECT_EQ(WaitKey(), (Key{KeyName::kCharacter, 'z'}));
      }
    }
  }
}

TEST_F(Keys, TheSysopsKeysStayTheSysopsWhatTheyDoNotClaimReachesTheDoor) {
  struct Case {
    const char* what;
    bool remote;
    std::string key;
    int minutes_adjust;            // Up gives the caller five minutes
    std::optional<Key> door_gets;  // none: the door gets the key after it
  };
  const Case cases[] = {
      {"Up with a caller on", true, platform::ExtendedKey(scan::kUp), -5, {}},
      {"Up in a local session", false, platform::ExtendedKey(scan::kUp), -5, {}},
      {"Page Down", true, platform::ExtendedKey(scan::kPageDown), 0, Key{KeyName::kPageDown}},
      {"a letter", false, "y", 0, Key{KeyName::kCharacter, 'y'}},
      {"Esc outside a chat", false, "\x1b", 0, Key{KeyName::kEsc}},
      {"Alt-Z, no key of a door's", false, platform::ExtendedKey(0x2C), 0, {}},
  };
  const Key after{KeyName::kCharacter, 'x'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    door.local_mode = c.remote ? 0 : 1;
    door.minutes_adjust = 0;
    world.keyboard.Press(world.In(100), c.key);
    if (c.remote) {
      CallerSends(1000, {"x"});
    } else {
      world.keyboard.Press(world.In(1000), "x");
    }
    if (c.door_gets) {
      EXPECT_EQ(WaitKey(), *c.door_gets);
    }
    EXPECT_EQ(WaitKey(), after);
    EXPECT_EQ(door.minutes_adjust, c.minutes_adjust);
  }
}

TEST_F(Keys, TheCallersArrowIsNeverTheSysops) {
  CallerSends(100, {"\x1b[A"});
  EXPECT_EQ(WaitKey(), (Key{KeyName::kUp}));
  EXPECT_EQ(door.minutes_adjust, 0);
}

TEST_F(Keys, ATimeOutIsItsOwnResultAndLosesNothing) {
  const int64_t start = world.Now();
  EXPECT_EQ(WaitKey({.time_limit = 5}), (Key{KeyName::kTimedOut}));
  EXPECT_GE(world.Now() - start, 5000);

  // A key before the limit ends the wait.
  CallerSends(3000, {"k"});
  EXPECT_EQ(WaitKey({.time_limit = 5}), (Key{KeyName::kCharacter, 'k'}));

  // An arrow the limit cuts in two is the next wait's arrow.
  CallerSends(4990, {"\x1b["});
  world.line.CallerSends(world.In(5010), "A");
  EXPECT_EQ(WaitKey({.time_limit = 5}), (Key{KeyName::kTimedOut}));
  EXPECT_EQ(WaitKey(), (Key{KeyName::kUp}));
}

TEST_F(Keys, KeysTypedAheadAreLeftForTheNextInput) {
  CallerSends(100, {"ab\r"});
  EXPECT_EQ(WaitKey(), (Key{KeyName::kCharacter, 'a'}));
  EXPECT_EQ(Ask(), "b");
}

TEST_F(Keys, TheWaitEndsWithTheSession) {
  struct Case {
    const char* what;
    void (*arrange)(fake::World&);
  };
  const Case cases[] = {
      {"the caller hangs up", [](fake::World& w) { w.line.HangUpAt(w.In(2000)); }},
      {"SIGTERM", [](fake::World&) { platform::SimulateTerminate(); }},
      {"the caller's time runs out", [](fake::World&) { door.minutes_left_at_start = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::World fresh;
    fresh.StartRemoteSession(10, 0, 1);
    c.arrange(fresh);
    EXPECT_THROW(WaitForKey(0), platform::ProgramEnd);
  }
}

TEST_F(Keys, ChooseIsCaseBlindTakesTheDefaultOnEnterAndPassesOverTheRest) {
  struct Case {
    const char* typed;
    const char* keys;
    char default_key;
    char chosen;
  };
  const Case cases[] = {
      {"y", "YNQ", 0, 'Y'},         {"N", "ynq", 0, 'n'},
      {"\r", "YNQ", 'N', 'N'},      {"\r", "YNQ", 0, 0},  // no default: Enter is passed over, and the time runs out
      {"x7\x1b[Aq", "YNQ", 0, 'Q'}, {"\x1b[B2", "123", '1', '2'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CallerSends(100, {c.typed});
    EXPECT_EQ(Choose(c.keys, {.default_key = c.default_key, .time_limit = 10}), c.chosen);
    world.line.FlushReceive();
  }
}

}  // namespace
