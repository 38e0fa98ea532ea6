// The telnet filter on its own: what a caller's telnet client sends and what
// the door must see of it, each case also fed split at every byte boundary,
// since a read can end anywhere in a command.
#include <gtest/gtest.h>

#include <string>

#include "platform/telnet_filter.h"

namespace {

using namespace std::string_literals;

std::string FromCaller(const std::string& wire, size_t split) {
  platform::TelnetFilter filter;
  std::string out;
  filter.FromCaller(std::string_view(wire).substr(0, split), out);
  filter.FromCaller(std::string_view(wire).substr(split), out);
  return out;
}

TEST(TelnetFilter, TakesCommandsOutOfWhatTheCallerSends) {
  struct Case {
    const char* what;
    std::string wire;
    std::string door_sees;
  } cases[] = {
      {"plain keys", "1\r"s, "1\r"s},
      {"CR NUL and CR LF are one CR", "a\r\0b\r\nc"s, "a\rb\rc"s},
      {"CR CR LF", "\r\r\n"s, "\r\r"s},
      {"a CR before a command", "\r\xff\xf1x"s, "\rx"s},
      {"IAC IAC is 0xFF", "\xff\xff\xff\xffz"s, "\xff\xffz"s},
      {"two-byte commands",
       "a\xff\xf1\xff\xf9\xff\xf0"
       "b"s,
       "ab"s},
      {"WILL, WONT, DO, DONT with their option", "\xff\xfb\x01\xff\xfc\xff\xff\xfd\x03\xff\xfe\x18q"s, "q"s},
      {"a subnegotiation of any length", "x\xff\xfa\x18\x00VT100\xff\xff\r\n\xff\xf0y"s, "xy"s},
      {"IAC inside a subnegotiation that is not SE", "\xff\xfa\x1f\xff\x01\x50\xff\xf0!"s, "!"s},
      {"a byte after IAC that is no command",
       "\xff\x41"
       "B"s,
       "B"s},
      {"bytes past 127 that are not IAC", "\x80\xfe\xe9"s, "\x80\xfe\xe9"s},
  };
  for (const Case& c : cases) {
    for (size_t split = 0; split <= c.wire.size(); ++split) {
      EXPECT_EQ(FromCaller(c.wire, split), c.door_sees) << c.what << ", split at " << split;
    }
  }
}

TEST(TelnetFilter, DoublesEveryFFTheDoorSends) {
  platform::TelnetFilter filter;
  std::string out;
  filter.ToCaller("\xdb\xff\x1b[0m\xff\xff"s, out);
  EXPECT_EQ(out, "\xdb\xff\xff\x1b[0m\xff\xff\xff\xff"s);
  out.clear();
  filter.ToCaller("no FF here\r\n"s, out);
  EXPECT_EQ(out, "no FF here\r\n");
}

}  // namespace
