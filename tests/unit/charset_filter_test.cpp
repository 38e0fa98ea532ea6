// The charset filter on its own: what a caller's UTF-8 terminal receives for
// the door's CP437 bytes, and what the door sees of the caller's typing, each
// case also fed split at every byte boundary, since a send piece or a read
// can end inside a character. The expected text is written as the glyphs
// themselves, not taken from the code page table.
#include <gtest/gtest.h>

#include <string>

#include "platform/charset_filter.h"

namespace {

using namespace std::string_literals;

struct Case {
  const char* what;
  std::string in;
  std::string out;
};

template <typename Direction>
void ExpectAtEverySplit(const Case& c, Direction direction) {
  for (size_t split = 0; split <= c.in.size(); ++split) {
    platform::CharsetFilter filter;
    std::string out;
    (filter.*direction)(std::string_view(c.in).substr(0, split), out);
    (filter.*direction)(std::string_view(c.in).substr(split), out);
    EXPECT_EQ(out, c.out) << c.what << ", split at " << split;
  }
}

TEST(CharsetFilter, SendsTheDoorsBytesAsTheirUtf8) {
  const Case cases[] = {
      {"ANSI and the controls a terminal acts on, unchanged", "\x1b[1;33mA\0\a\b\t\n\v\f\r\x1a\x1b[0m"s,
       "\x1b[1;33mA\0\a\b\t\n\v\f\r\x1a\x1b[0m"s},
      {"the C0 pictures of the art, and the house",
       "\x01\x02\x03\x04\x05\x06\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1c\x1d\x1e\x1f\x7f"s,
       "☺☻♥♦♣♠♫☼►◄↕‼¶§▬↨↑↓∟↔▲▼⌂"},
      {"box drawing and blocks", "\xc9\xcd\xbb\xba\xc8\xbc\xb0\xb1\xb2\xdb\xdc\xdf\xc5"s, "╔═╗║╚╝░▒▓█▄▀┼"},
      {"letters and signs", "\x80\x82\x9b\x9c\xa8\xe1\xe3\xf8\xfb\xfd\xfe"s, "Çé¢£¿ßπ°√²■"},
      {"255 is a no-break space",
       "a\xff"
       "b"s,
       "a\u00a0b"},
  };
  for (const Case& c : cases) ExpectAtEverySplit(c, &platform::CharsetFilter::ToCaller);
}

TEST(CharsetFilter, TakesTheCallersUtf8AsCp437) {
  const Case cases[] = {
      {"keys and escape sequences as they are", "1\r\x1b[A\x7f\x03\0"s, "1\r\x1b[A\x7f\x03\0"s},
      {"a character CP437 has is its one byte", "é═☺⌂\u00a0", "\x82\xcd\x01\x7f\xff"s},
      {"one CP437 lacks is dropped", "a€😀ĳb", "ab"},
      {"the pictures of ESC, BS and CR are no controls", "←◘♪x", "x"},
      {"malformed bytes are dropped, what follows them kept",
       "\xc3"
       "1\xc0\xb2\x80\xed\xa0\x80\xf5\r"s,
       "1\r"},
  };
  for (const Case& c : cases) ExpectAtEverySplit(c, &platform::CharsetFilter::FromCaller);
}

TEST(CharsetFilter, EveryByteComesBackAsSent) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  platform::CharsetFilter out;
  std::string wire;
  out.ToCaller(all, wire);
  EXPECT_EQ(wire.find('\xff'), std::string::npos) << "UTF-8 never holds 0xFF, so telnet has nothing to double";
  ExpectAtEverySplit({"all 256 bytes", wire, all}, &platform::CharsetFilter::FromCaller);
}

}  // namespace
