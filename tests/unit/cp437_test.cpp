// The PC character set both ways and the UTF-8 decoder: the glyphs the door
// draws, the rule for the controls a terminal acts on, the round trip of all
// 256 bytes, and a table of decoder cases, each also fed split at every byte
// boundary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/utf8_decoder.h"

using namespace platform;

namespace {

// Spells code points as text so that a failed comparison shows controls too: ESC, [ and A come out
// as "U+001B U+005B U+0041 ".
std::string Hex(const std::u32string& text) {
  std::string out;
  // Twelve bytes hold even eight hex digits: "U+", the digits, a space and the closing NUL.
  char piece[12];
  for (char32_t cp : text) {
    std::snprintf(piece, sizeof piece, "U+%04X ", static_cast<unsigned>(cp));
    out += piece;
  }
  return out;
}

}  // namespace

TEST(Cp437, GlyphsTheDoorDraws) {
  struct Case {
    uint8_t ch;
    char32_t unicode;
  };
  // clang-format off
  const Case cases[] = {
      {0x00, U' '},    {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'},
      {0x19, U'\u2193'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {'A', U'A'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
      {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'},
      {0xFF, U' '},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.ch), c.unicode) << int(c.ch);
}

TEST(Cp437, ControlsATerminalActsOnStayControls) {
  // NUL, BEL, BS, TAB, LF, VT, FF, CR, Ctrl-Z and ESC as themselves.
  for (uint8_t ch : std::initializer_list<uint8_t>{0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1A, 0x1B}) {
    EXPECT_EQ(Cp437ToUnicode(ch, ControlBytes::kTerminalControls), char32_t{ch}) << int(ch);
    // The count and character constructor keeps NUL as a string of length one, where a C string
    // would end up empty.
    EXPECT_EQ(Cp437Utf8(ch, ControlBytes::kTerminalControls), std::string(1, static_cast<char>(ch))) << int(ch);
  }
  // The others are the pictures art uses them for, and so is 127.
  for (int ch : {0x01, 0x06, 0x0E, 0x19, 0x1C, 0x1F, 0x7F}) {
    // Checks only that both modes agree; the table in GlyphsTheDoorDraws pins the actual pictures
    // of 0x01, 0x19, 0x1F and 0x7F.
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(ch), ControlBytes::kTerminalControls),
              Cp437ToUnicode(static_cast<uint8_t>(ch)))
        << ch;
  }
  // Being U+00A0 rather than U+0020 keeps 255 apart from the ordinary space, so it can come back
  // as 255 in the round trip.
  EXPECT_EQ(Cp437Utf8(0xFF, ControlBytes::kTerminalControls), "\xc2\xa0") << "255 is a no-break space";
  EXPECT_EQ(Cp437Utf8(0x1B), "\xe2\x86\x90") << "on the screen ESC is its arrow";
}

TEST(Cp437, AllBytesMakeTheRoundTrip) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int ch = 0; ch < 256; ++ch) {
    // The round trip needs the terminal controls: by default 0x1B becomes U+2190, which has no way
    // back.
    const std::string utf8(Cp437Utf8(static_cast<uint8_t>(ch), ControlBytes::kTerminalControls));
    Utf8Decoder decoder;
    std::string back;
    decoder.FeedAsCp437(utf8, back);
    EXPECT_EQ(back, std::string(1, static_cast<char>(ch))) << ch;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u00E9'), uint8_t{0x82});
  // Two code points lead to 0x7F, DEL and the house U+2302, so the reverse mapping is not one to
  // one.
  EXPECT_EQ(UnicodeToCp437(U'\x7F'), uint8_t{0x7F}) << "DEL is ASCII";
  EXPECT_EQ(UnicodeToCp437(U'\u2302'), uint8_t{0x7F});
  EXPECT_FALSE(UnicodeToCp437(U'\u2190').has_value()) << "the picture of ESC is not ESC";
  EXPECT_FALSE(UnicodeToCp437(U'\u266A').has_value()) << "nor that of CR";
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC').has_value());
}

TEST(Cp437, Utf8Forms) {
  std::string out;
  AppendCp437AsUtf8(out, 'a');
  AppendCp437AsUtf8(out, 0x82);  // é
  AppendCp437AsUtf8(out, 0xB1);  // ▒
  // This one takes a code point, not a PC byte, so it can append characters outside the PC set,
  // here as four bytes.
  AppendUtf8(out, U'\U0001F600');
  EXPECT_EQ(out, "a\xc3\xa9\xe2\x96\x92\xf0\x9f\x98\x80");
}

// Malformed input vanishes without a replacement character, and the byte that breaks a sequence is
// decoded afresh: E2 95 C3 A9 loses its first two bytes and yields U+00E9. The letter after most
// bad sequences shows that decoding recovers. Literals are split before letters such as b, which
// the hex escape would otherwise swallow.
TEST(Utf8Decoder, WholeCharactersOnlyAtEveryBoundary) {
  struct Case {
    std::string bytes;
    std::u32string want;
    const char* what;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"abc", U"abc", "ASCII"},
      {"\xc3\xa9", U"\u00e9", "two bytes"},
      {"\xe2\x95\x94", U"\u2554", "three bytes"},
      {"\xf0\x9f\x98\x80", U"\U0001F600", "four bytes"},
      {"\xf4\x8f\xbf\xbf", U"\U0010FFFF", "the last code point"},
      {"\xef\xbf\xbd", U"\uFFFD", "the replacement character itself"},
      {"a\x80" "b", U"ab", "a stray continuation byte"},
      {"\xbf\xbf" "c", U"c", "a run of them"},
      {"\xc0\xaf" "d", U"d", "overlong slash in two bytes"},
      {"\xc1\xbf" "e", U"e", "overlong in two bytes"},
      {"\xe0\x80\xaf" "f", U"f", "overlong slash in three bytes"},
      {"\xe0\x9f\xbf" "g", U"g", "overlong in three bytes"},
      {"\xf0\x8f\xbf\xbf" "h", U"h", "overlong in four bytes"},
      {"\xed\xa0\x80" "i", U"i", "a high surrogate"},
      {"\xed\xbf\xbf" "j", U"j", "a low surrogate"},
      {"\xed\x9f\xbf", U"\uD7FF", "just below the surrogates"},
      {"\xf4\x90\x80\x80" "k", U"k", "beyond U+10FFFF"},
      {"\xf5\x80\x80\x80" "l", U"l", "a lead byte past F4"},
      {"\xff\xfe" "m", U"m", "bytes UTF-8 never uses"},
      {"\xc3" "n", U"n", "cut short by ASCII"},
      {"\xe2\x95" "o", U"o", "three cut to two"},
      {"\xf0\x9f\x98" "p", U"p", "four cut to three"},
      {"\xe2\x95\xc3\xa9", U"\u00e9", "cut short by the next character"},
      {"\xc3\x1b[A", U"\x1b[A", "cut short by an escape sequence, which survives"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Both ends are included, so the first and last rounds feed an empty piece and the whole text
    // in one call.
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      Utf8Decoder decoder;
      std::u32string got;
      // Both calls append to the same string, and the decoder carries an unfinished sequence from
      // one to the other.
      decoder.Feed(c.bytes.substr(0, cut), got);
      decoder.Feed(c.bytes.substr(cut), got);
      EXPECT_EQ(Hex(got), Hex(c.want)) << c.what << ", split at " << cut;
    }
  }
}

TEST(Utf8Decoder, PendingUntilWholeAndResetDropsTheRest) {
  Utf8Decoder decoder;
  std::u32string got;
  // The first two of the three bytes of U+2554, so nothing can be output yet.
  decoder.Feed("\xe2\x95", got);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_TRUE(got.empty());
  decoder.Reset();
  EXPECT_FALSE(decoder.Pending());
  // Had Reset kept the earlier bytes, 0x94 would complete U+2554 here.
  decoder.Feed(
      "\x94"
      "a",
      got);
  EXPECT_EQ(Hex(got), Hex(U"a")) << "the rest of a dropped sequence is a stray byte";
}

TEST(Utf8Decoder, AsCp437DropsWhatThePcLacks) {
  Utf8Decoder decoder;
  std::string got;
  // U+00E9 becomes 0x82 and the euro sign is dropped, while the trailing E2 96 waits for the next
  // call.
  decoder.FeedAsCp437(
      "\xc3\xa9"
      "1\xe2\x82\xac\xe2\x96",
      got);
  // 0x91 completes U+2591, which is 0xB0, and CR passes through as itself.
  decoder.FeedAsCp437("\x91\r", got);
  EXPECT_EQ(got,
            "\x82"
            "1\xb0\r");
}
