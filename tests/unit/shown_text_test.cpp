// Text shown outside the console: every control out, the rest as the
// terminal's charset can show it.
#include <gtest/gtest.h>

#include <string>

#include "platform/shown_text.h"

namespace {

using platform::Charset;
using platform::ShownText;
using platform::TextKind;

// Passes a table of texts through ShownText and compares the exact bytes that come back. The kind
// decides how the input bytes are read, as CP437 or as a UTF-8 name, and the charset decides which
// characters can be shown; the rest become question marks.
TEST(ShownText, NoControlPasses) {
  struct Case {
    const char* what;
    // A std::string can carry a NUL: the C0 case passes its length, 7, because a bare literal
    // would end at its first byte.
    std::string text;
    TextKind kind;
    Charset charset;
    std::string shown;
  };
  // Valid UTF-8 costs one mark a character, malformed UTF-8 one a byte: the two-byte C3 A9 gives
  // one on another charset, the overlong C0 9B two.
  const Case cases[] = {
      {"plain ASCII", "John Doe", TextKind::kCp437, Charset::kUtf8, "John Doe"},
      {"OSC 52, a clear screen, a title", "A\x1b]52;c;eA==\x07\x1b[2J\x1b]0;T\x1b\\", TextKind::kCp437, Charset::kUtf8,
       "A?]52;c;eA==??[2J?]0;T?\\"},
      {"every C0 control and DEL", std::string("\x00\x01\t\n\r\x1f\x7f", 7), TextKind::kName, Charset::kUtf8,
       "???????"},
      {"CP437 beyond ASCII on UTF-8", "Caf\x82 \xdb\x9b", TextKind::kCp437, Charset::kUtf8, "Café █¢"},
      {"CP437 beyond ASCII elsewhere", "Caf\x82 \x9b", TextKind::kCp437, Charset::kOther, "Caf? ?"},
      {"a UTF-8 name", "/bbs/nod\xc3\xa9/DOOR.SYS", TextKind::kName, Charset::kUtf8, "/bbs/nodé/DOOR.SYS"},
      {"a UTF-8 name elsewhere: one stand-in a character", "nod\xc3\xa9\xe2\x82\xac", TextKind::kName, Charset::kOther,
       "nod??"},
      {"C1 in UTF-8 form (CSI, OSC)", "a\xc2\x9b[2Jb\xc2\x9d", TextKind::kName, Charset::kUtf8, "a?[2Jb?"},
      {"raw C1 and bytes that are no UTF-8", "a\x9b\x80\xff\xc3", TextKind::kName, Charset::kUtf8, "a????"},
      {"an overlong ESC, a surrogate, past U+10FFFF", "\xc0\x9b|\xed\xa0\x80|\xf4\x90\x80\x80", TextKind::kName,
       Charset::kUtf8, "??|???|????"},
      {"the highest code point and a four-byte one", "\xf4\x8f\xbf\xbf\xf0\x9f\x98\x80", TextKind::kName,
       Charset::kUtf8, "\xf4\x8f\xbf\xbf\xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShownText(c.text, c.kind, c.charset), c.shown);
  }
}

}  // namespace
