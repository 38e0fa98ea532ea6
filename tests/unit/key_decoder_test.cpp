// Key decoding: what each terminal family sends for the door's keys, the Esc
// timing, sequences split across reads, unknown sequences swallowed, and the
// built-in table's order. Then the keyboard on a real descriptor (a pipe).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/linux/keyboard_tty.h"

using namespace platform;

namespace {

std::string Hex(const std::string& key) {
  std::string out;
  char piece[4];
  for (unsigned char b : key) {
    std::snprintf(piece, sizeof piece, "%02X ", b);
    out += piece;
  }
  return out;
}

// Every key the bytes give, once the Esc wait has long passed.
std::vector<std::string> Keys(KeyDecoder& decoder, const std::string& bytes, int64_t at = 0) {
  decoder.Feed(bytes, at);
  std::vector<std::string> keys;
  for (std::string key; !(key = decoder.Next(at + 1000)).empty();) keys.push_back(Hex(key));
  return keys;
}

std::vector<std::string> Keys(const std::string& bytes) {
  KeyDecoder decoder({}, 0x7F);
  return Keys(decoder, bytes);
}

std::vector<std::string> Hexes(std::initializer_list<std::string> keys) {
  std::vector<std::string> out;
  for (const std::string& key : keys) out.push_back(Hex(key));
  return out;
}

const std::string kEsc = "\x1b";

struct Case {
  const char* family;
  std::string bytes;
  std::string key;
};

const std::vector<Case> kFamilies = {
    // xterm (normal and application cursor modes, modified keys).
    {"xterm", "\x1b[A", ExtendedKey(scan::kUp)},
    {"xterm", "\x1bOA", ExtendedKey(scan::kUp)},
    {"xterm", "\x1b[B", ExtendedKey(scan::kDown)},
    {"xterm", "\x1bOB", ExtendedKey(scan::kDown)},
    {"xterm", "\x1b[D", ExtendedKey(scan::kLeft)},
    {"xterm", "\x1b[C", ExtendedKey(scan::kRight)},
    {"xterm", "\x1b[H", ExtendedKey(scan::kHome)},
    {"xterm", "\x1bOH", ExtendedKey(scan::kHome)},
    {"xterm", "\x1b[F", ExtendedKey(scan::kEnd)},
    {"xterm", "\x1bOP", ExtendedKey(scan::kF1)},
    {"xterm", "\x1bOQ", ExtendedKey(scan::kF2)},
    {"xterm", "\x1bOR", ExtendedKey(scan::kF3)},
    {"xterm", "\x1bOS", ExtendedKey(scan::kF4)},
    {"xterm", "\x1b[15~", ExtendedKey(scan::kF5)},
    {"xterm", "\x1b[17~", ExtendedKey(scan::kF6)},
    {"xterm", "\x1b[18~", ExtendedKey(scan::kF7)},
    {"xterm", "\x1b[19~", ExtendedKey(scan::kF8)},
    {"xterm", "\x1b[20~", ExtendedKey(scan::kF9)},
    {"xterm", "\x1b[21~", ExtendedKey(scan::kF10)},
    {"xterm", "\x1b[5~", ExtendedKey(scan::kPageUp)},
    {"xterm", "\x1b[6~", ExtendedKey(scan::kPageDown)},
    {"xterm", "\x1b[2~", ExtendedKey(scan::kInsert)},
    {"xterm", "\x1b[3~", ExtendedKey(scan::kDelete)},
    {"xterm", "\x1b[1;5A", ExtendedKey(scan::kUp)},    // Control-Up
    {"xterm", "\x1b[1;2H", ExtendedKey(scan::kHome)},  // Shift-Home
    {"xterm", "\x1b[1;2P", ExtendedKey(scan::kF1)},    // Shift-F1
    {"xterm", "\x1b[21;5~", ExtendedKey(scan::kF10)},  // Control-F10
    {"xterm", "\x1bO5A", ExtendedKey(scan::kUp)},      // older modified SS3
    {"xterm", "\x1bx", ExtendedKey(scan::kAltX)},
    {"xterm", "\x1bn", ExtendedKey(scan::kAltN)},
    {"xterm", "\x1bX", ExtendedKey(scan::kAltX)},
    {"xterm", "\x7f", "\b"},
    {"xterm", "\r", "\r"},
    // The Linux console.
    {"linux", "\x1b[A", ExtendedKey(scan::kUp)},
    {"linux", "\x1b[B", ExtendedKey(scan::kDown)},
    {"linux", "\x1b[D", ExtendedKey(scan::kLeft)},
    {"linux", "\x1b[C", ExtendedKey(scan::kRight)},
    {"linux", "\x1b[1~", ExtendedKey(scan::kHome)},
    {"linux", "\x1b[4~", ExtendedKey(scan::kEnd)},
    {"linux", "\x1b[[A", ExtendedKey(scan::kF1)},
    {"linux", "\x1b[[B", ExtendedKey(scan::kF2)},
    {"linux", "\x1b[[C", ExtendedKey(scan::kF3)},
    {"linux", "\x1b[[D", ExtendedKey(scan::kF4)},
    {"linux", "\x1b[[E", ExtendedKey(scan::kF5)},
    {"linux", "\x1b[17~", ExtendedKey(scan::kF6)},
    {"linux", "\x1b[21~", ExtendedKey(scan::kF10)},
    {"linux", "\x1bx", ExtendedKey(scan::kAltX)},
    {"linux", "\x1bN", ExtendedKey(scan::kAltN)},
    {"linux", "\x7f", "\b"},
    // screen and tmux (keypad transmit mode on, as the terminal sets it).
    {"screen", "\x1bOA", ExtendedKey(scan::kUp)},
    {"screen", "\x1bOB", ExtendedKey(scan::kDown)},
    {"screen", "\x1bOD", ExtendedKey(scan::kLeft)},
    {"screen", "\x1bOC", ExtendedKey(scan::kRight)},
    {"screen", "\x1b[1~", ExtendedKey(scan::kHome)},
    {"screen", "\x1bOP", ExtendedKey(scan::kF1)},
    {"screen", "\x1b[15~", ExtendedKey(scan::kF5)},
    {"screen", "\x1b[21~", ExtendedKey(scan::kF10)},
    {"screen", "\x1bx", ExtendedKey(scan::kAltX)},
    {"screen", "\x1bn", ExtendedKey(scan::kAltN)},
    {"screen", "\x7f", "\b"},
    {"tmux", "\x1b[A", ExtendedKey(scan::kUp)},
    {"tmux", "\x1bOA", ExtendedKey(scan::kUp)},
    {"tmux", "\x1b[1~", ExtendedKey(scan::kHome)},
    {"tmux", "\x1b[4~", ExtendedKey(scan::kEnd)},
    {"tmux", "\x1bOS", ExtendedKey(scan::kF4)},
    {"tmux", "\x1b[21~", ExtendedKey(scan::kF10)},
    {"tmux", "\x1b[1;3A", ExtendedKey(scan::kUp)},  // Alt-Up, extended keys on
    {"tmux", "\x1bx", ExtendedKey(scan::kAltX)},
    // rxvt.
    {"rxvt", "\x1b[11~", ExtendedKey(scan::kF1)},
    {"rxvt", "\x1b[14~", ExtendedKey(scan::kF4)},
    {"rxvt", "\x1b[7~", ExtendedKey(scan::kHome)},
    {"rxvt", "\x1b[8~", ExtendedKey(scan::kEnd)},
    {"rxvt", "\x1b[a", ExtendedKey(scan::kUp)},
    {"rxvt", "\x1bOd", ExtendedKey(scan::kLeft)},
    {"rxvt", "\x1b[2^", ExtendedKey(scan::kInsert)},
    {"rxvt", "\x1b[3$", ExtendedKey(scan::kDelete)},
};

}  // namespace

TEST(KeyDecoder, WhatEachFamilySends) {
  for (const Case& c : kFamilies) {
    KeyDecoder decoder({}, 0x7F);
    decoder.Feed(c.bytes, 0);
    // A complete sequence is a key at once: only a lone Esc waits.
    EXPECT_EQ(Hex(decoder.Next(0)), Hex(c.key)) << c.family << " " << Hex(c.bytes);
    EXPECT_FALSE(decoder.Waiting()) << c.family << " " << Hex(c.bytes);
  }
}

TEST(KeyDecoder, EveryAltLetterInEitherCase) {
  for (const AltLetter& alt : AltLetters()) {
    for (char letter : {alt.letter, static_cast<char>(alt.letter - 'A' + 'a')}) {
      EXPECT_EQ(Keys(kEsc + letter), Hexes({ExtendedKey(alt.scan)})) << letter;
    }
  }
  EXPECT_EQ(AltLetters().size(), 26u);
}

TEST(KeyDecoder, EscAloneOnceNothingFollowsFor25Ms) {
  KeyDecoder decoder({}, 0x7F);
  decoder.Feed(kEsc, 100);
  EXPECT_EQ(decoder.Next(100), "");
  EXPECT_EQ(decoder.Next(124), "");
  EXPECT_TRUE(decoder.Waiting());
  EXPECT_EQ(decoder.WaitUntil(), 125);
  EXPECT_EQ(decoder.Next(125), kEsc);
  EXPECT_FALSE(decoder.Waiting());

  // Within the wait, a letter makes it Alt and a letter.
  decoder.Feed(kEsc, 200);
  decoder.Feed("x", 220);
  EXPECT_EQ(decoder.Next(220), ExtendedKey(scan::kAltX));

  // After it, the letter is a key of its own.
  decoder.Feed(kEsc, 300);
  EXPECT_EQ(decoder.Next(330), kEsc);
  decoder.Feed("x", 330);
  EXPECT_EQ(decoder.Next(330), "x");

  // Esc pressed twice: two Esc keys, the second after its own wait.
  decoder.Feed(kEsc + kEsc, 400);
  EXPECT_EQ(decoder.Next(400), kEsc);
  EXPECT_EQ(decoder.Next(400), "");
  EXPECT_EQ(decoder.Next(425), kEsc);
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  for (const Case& c : kFamilies) {
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      KeyDecoder decoder({}, 0x7F);
      decoder.Feed(c.bytes.substr(0, cut), 0);
      EXPECT_EQ(decoder.Next(10), "") << Hex(c.bytes) << " cut at " << cut;
      decoder.Feed(c.bytes.substr(cut), 20);  // within the wait of the last byte
      EXPECT_EQ(Hex(decoder.Next(20)), Hex(c.key)) << Hex(c.bytes) << " cut at " << cut;
    }
  }
  // The wait runs from the last byte, so a slow sequence still completes.
  KeyDecoder decoder({}, 0x7F);
  decoder.Feed(kEsc, 0);
  decoder.Feed("[", 20);
  decoder.Feed("2", 40);
  EXPECT_EQ(decoder.Next(60), "");
  decoder.Feed("1~", 60);
  EXPECT_EQ(decoder.Next(60), ExtendedKey(scan::kF10));
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  struct Swallow {
    std::string bytes;
    const char* what;
  };
  const Swallow cases[] = {
      {"\x1b[99~", "an unknown function key"},
      {"\x1b[Z", "back-tab"},
      {"\x1b[E", "the keypad's centre"},
      {"\x1b[?1;2c", "a device attributes reply"},
      {"\x1b[<0;10;5M", "a mouse report"},
      {"\x1b"
       "1",
       "Alt and a digit"},
      {"\x1b[" + std::string(60, '1') + "~", "a runaway"},
      {"\xe2\x82\xac", "a character the PC lacks"},
      {"\x80", "a stray continuation byte"},
      {std::string(1, '\0'), "NUL, which would read as an extended key"},
  };
  for (const Swallow& c : cases) {
    EXPECT_EQ(Keys(c.bytes + "q"), Hexes({"q"})) << c.what;
  }
  // Cut short: nothing more came within the wait.
  for (const std::string cut : {"\x1b[12", "\x1b[", "\x1b[1;"}) {
    KeyDecoder decoder({}, 0x7F);
    decoder.Feed(cut, 0);
    EXPECT_EQ(decoder.Next(kEscapeWaitMs), "") << Hex(cut);
    EXPECT_FALSE(decoder.Waiting());
    decoder.Feed("q", 100);
    EXPECT_EQ(decoder.Next(100), "q");
  }
}

TEST(KeyDecoder, LongestMatchWins) {
  // ESC O is Alt-O, and ESC [ [ A is not Esc and "[[A".
  EXPECT_EQ(Keys("\x1bOA"), Hexes({ExtendedKey(scan::kUp)}));
  EXPECT_EQ(Keys("\x1b[[A"), Hexes({ExtendedKey(scan::kF1)}));
  EXPECT_EQ(Keys("\x1b[15~"), Hexes({ExtendedKey(scan::kF5)})) << "not ESC [ 1 ...";
  // ESC O alone, once the wait is over, is Alt-O after all.
  EXPECT_EQ(Keys("\x1bO"), Hexes({ExtendedKey(0x18)}));
  // A burst of keys in one read.
  EXPECT_EQ(Keys("\x1b[A\x1bOB\x1b[[Ez\r"),
            Hexes({ExtendedKey(scan::kUp), ExtendedKey(scan::kDown), ExtendedKey(scan::kF5), "z", "\r"}));
}

TEST(KeyDecoder, TerminfoFirst) {
  // A VT52-like terminal: its arrows are ESC and a capital, where the table
  // has Alt-letters.
  KeyDecoder decoder({{"\x1b"
                       "A",
                       ExtendedKey(scan::kUp)},
                      {"\x1b[11~", ExtendedKey(scan::kHome)}},
                     0x7F);
  EXPECT_EQ(Keys(decoder,
                 "\x1b"
                 "A"),
            Hexes({ExtendedKey(scan::kUp)}));
  EXPECT_EQ(Keys(decoder,
                 "\x1b"
                 "a",
                 5000),
            Hexes({ExtendedKey(0x1E)}));
  EXPECT_EQ(Keys(decoder, "\x1b[11~", 10000), Hexes({ExtendedKey(scan::kHome)}));
  // A broken entry cannot take over a letter.
  KeyDecoder broken({{"q", ExtendedKey(scan::kUp)}}, 0x7F);
  EXPECT_EQ(Keys(broken, "q"), Hexes({"q"}));
}

TEST(KeyDecoder, EraseKeyIsBackspace) {
  KeyDecoder control_h({}, 0x08);
  EXPECT_EQ(Keys(control_h, "\x08\x7f"), Hexes({"\b", "\b"}));
  KeyDecoder other({}, 0x17);  // an erase key set to ^W
  EXPECT_EQ(Keys(other, "\x17\x7f"), Hexes({"\b", "\b"}));
}

TEST(KeyDecoder, TypedCharactersBecomePcCharacters) {
  EXPECT_EQ(Keys("\xc3\xa9\xe2\x96\x91"
                 "a"),
            Hexes({"\x82", "\xb0", "a"}));
  // Split in the middle of a character.
  KeyDecoder decoder({}, 0x7F);
  decoder.Feed("\xc3", 0);
  EXPECT_EQ(decoder.Next(5), "");
  decoder.Feed("\xa9", 6);
  EXPECT_EQ(decoder.Next(6), "\x82");
}

TEST(KeySequenceTable, GroupedByFamilyAndSorted) {
  const std::vector<KnownSequence>& table = BuiltInSequences();
  for (size_t i = 1; i < table.size(); ++i) {
    const KnownSequence& before = table[i - 1];
    const KnownSequence& after = table[i];
    ASSERT_LE(before.family, after.family) << "families out of order at " << Hex(std::string(after.bytes));
    if (before.family == after.family) {
      EXPECT_LT(before.bytes, after.bytes) << "out of order or twice: " << Hex(std::string(after.bytes));
    }
  }
  // A sequence two families share means the same key in both.
  for (const KnownSequence& a : table) {
    for (const KnownSequence& b : table) {
      if (a.bytes == b.bytes) {
        EXPECT_EQ(a.scan, b.scan) << Hex(std::string(a.bytes));
      }
    }
  }
  for (size_t i = 1; i < AltLetters().size(); ++i) EXPECT_LT(AltLetters()[i - 1].letter, AltLetters()[i].letter);
}

namespace {

class PipeKeyboard : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds), 0); }
  void TearDown() override {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  void Send(const std::string& bytes) { ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  int fds[2] = {-1, -1};
};

}  // namespace

TEST_F(PipeKeyboard, ReadsKeysWithoutBlocking) {
  TtyKeyboard keyboard(fds[0], {{"\x1b[[A", ExtendedKey(scan::kF1)}}, 0x7F, Charset::kUtf8);
  EXPECT_EQ(keyboard.PollFd(), fds[0]);
  EXPECT_EQ(keyboard.ReadKey(), "");
  Send("\x1b[21~a\x7f\x1b[[A");
  EXPECT_EQ(keyboard.ReadKey(), ExtendedKey(scan::kF10));
  EXPECT_EQ(keyboard.ReadKey(), "a");
  EXPECT_EQ(keyboard.ReadKey(), "\b");
  EXPECT_EQ(keyboard.ReadKey(), ExtendedKey(scan::kF1));
  EXPECT_EQ(keyboard.ReadKey(), "");
}

TEST_F(PipeKeyboard, LoneEscWaitsBrieflyThenIsEsc) {
  TtyKeyboard keyboard(fds[0], {}, 0x7F, Charset::kUtf8);
  Send("\x1b");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keyboard.ReadKey(), "\x1b");
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kEscapeWaitMs - 1));
}

TEST_F(PipeKeyboard, GoneTerminalStopsBeingPolled) {
  TtyKeyboard keyboard(fds[0], {}, 0x7F, Charset::kUtf8);
  Send("z\x1b");
  close(fds[1]);
  fds[1] = -1;
  EXPECT_EQ(keyboard.ReadKey(), "z");
  EXPECT_EQ(keyboard.ReadKey(), "\x1b") << "what was typed before the end still counts";
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.PollFd(), -1);
}

TEST(KeyDecoder, PicturesOfControlsAndOtherCharsetsTypeNothing) {
  // A typed arrow or house picture is not ESC, DEL or another control.
  EXPECT_EQ(Keys("\xe2\x86\x90\xe2\x8c\x82\xe2\x98\xba"
                 "a"),
            Hexes({"a"}));
  // A terminal that is not UTF-8: its bytes beyond ASCII are not PC bytes.
  KeyDecoder latin({}, 0x7F, Charset::kOther);
  EXPECT_EQ(Keys(latin, "\xe9\xc3\xa9z\x1b[A"), Hexes({"z", ExtendedKey(scan::kUp)}));
}
