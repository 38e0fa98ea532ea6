// The code page 437 table, its classes of bytes, and the UTF-8 forms, all
// built at compile time.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

namespace platform {

namespace {

// Row n holds codes 16n to 16n+15. 0 and 255 are blanks; 1-31 and 127 are the
// glyphs a PC shows for them, not controls.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};

// What each byte is under kTerminalControls.
enum class Kind : uint8_t { kControl, kGlyph, kText, kNoBreakSpace };

// Both ends belong to the range, so a single byte has first equal to last.
struct Range {
  uint8_t first;
  uint8_t last;
  Kind kind;
};

// clang-format off
constexpr Range kKinds[] = {
    {0x00, 0x00, Kind::kControl},  // NUL
    {0x01, 0x06, Kind::kGlyph},    // smileys and card suits
    {0x07, 0x0D, Kind::kControl},  // BEL, BS, TAB, LF, VT, FF, CR
    {0x0E, 0x19, Kind::kGlyph},
    {0x1A, 0x1B, Kind::kControl},  // Ctrl-Z, ESC
    {0x1C, 0x1F, Kind::kGlyph},
    {0x20, 0x7E, Kind::kText},
    {0x7F, 0x7F, Kind::kGlyph},    // the house
    {0x80, 0xFE, Kind::kText},
    {0xFF, 0xFF, Kind::kNoBreakSpace},
};
// clang-format on

// A byte covered twice or not at all stops the build.
constexpr std::array<Kind, 256> ExpandKinds(std::span<const Range> ranges) {
  std::array<Kind, 256> kinds{};
  // Kept apart from kinds, whose zero value is kControl: a forgotten byte would otherwise pass for
  // a control.
  std::array<bool, 256> covered{};
  for (const Range& range : ranges) {
    // An int, because a uint8_t would wrap from 255 to 0 and never get past a range ending at
    // 0xFF.
    for (int b = range.first; b <= range.last; ++b) {
      if (covered[b]) throw "byte covered twice";
      covered[b] = true;
      kinds[b] = range.kind;
    }
  }
  for (bool c : covered) {
    if (!c) throw "byte not covered";
  }
  return kinds;
}

// Being constexpr, this forces the expansion at compile time, where reaching a throw is a build
// error.
constexpr std::array<Kind, 256> kKindOf = ExpandKinds(kKinds);

// Stands for byte 255 so that it does not share U+0020 with the space, byte 32, and can be turned
// back.
constexpr char32_t kNoBreakSpace = 0x00A0;

// The rule decides for a few bytes only: 0x07 is U+2022 as a glyph but U+0007 as a terminal
// control, and 0xFF is a space or U+00A0. Other text, such as 0x41, is the same under both.
constexpr char32_t UnicodeOf(uint8_t ch, ControlBytes rule) {
  if (rule == ControlBytes::kGlyphs) return kCp437[ch];
  switch (kKindOf[ch]) {
    case Kind::kControl: return ch;
    case Kind::kNoBreakSpace: return kNoBreakSpace;
    default: return kCp437[ch];
  }
}

// The size is needed because the bytes are not a terminated string: NUL itself is a form of size
// 1.
struct Utf8Form {
  std::array<char, 4> bytes{};
  uint8_t size = 0;
};

// The lead byte tells the length and each following byte carries six bits. U+00E9 takes two bytes,
// C3 A9; the full block U+2588 takes three: E2 from its top four bits, then 96 and 88.
constexpr Utf8Form EncodeUtf8(char32_t cp) {
  Utf8Form form;
  auto put = [&form](uint32_t byte) { form.bytes[form.size++] = static_cast<char>(byte); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  return form;
}

using Utf8Table = std::array<Utf8Form, 256>;

constexpr Utf8Table Utf8Forms(ControlBytes rule) {
  Utf8Table table{};
  // The int counter reaches 256 and ends the loop, which a uint8_t could not.
  for (int ch = 0; ch < 256; ++ch) table[ch] = EncodeUtf8(UnicodeOf(static_cast<uint8_t>(ch), rule));
  return table;
}

// The order must match RuleIndex: glyphs first, terminal controls second.
constexpr std::array<Utf8Table, 2> kUtf8 = {Utf8Forms(ControlBytes::kGlyphs),
                                            Utf8Forms(ControlBytes::kTerminalControls)};

// The way back: every code point of kTerminalControls beyond ASCII, sorted,
// each naming one byte; ASCII is itself and needs no entry.
struct Back {
  char32_t code_point;
  uint8_t ch;
};

// Counted apart from MakeReverse because an array's size must be known before it is filled. The
// 128 bytes from 0x80 up and the 23 glyph bytes below give 151.
constexpr int CountBeyondAscii() {
  int n = 0;
  for (int ch = 0; ch < 256; ++ch) n += UnicodeOf(static_cast<uint8_t>(ch), ControlBytes::kTerminalControls) >= 0x80;
  return n;
}

constexpr int kBeyondAscii = CountBeyondAscii();

constexpr std::array<Back, kBeyondAscii> MakeReverse() {
  std::array<Back, kBeyondAscii> reverse{};
  int n = 0;
  for (int ch = 0; ch < 256; ++ch) {
    const char32_t cp = UnicodeOf(static_cast<uint8_t>(ch), ControlBytes::kTerminalControls);
    if (cp >= 0x80) reverse[n++] = {cp, static_cast<uint8_t>(ch)};
  }
  // UnicodeToCp437 searches by halves, which works only on entries in code point order; the
  // table's byte order is not that.
  std::sort(reverse.begin(), reverse.end(), [](const Back& a, const Back& b) { return a.code_point < b.code_point; });
  // Two bytes on one code point would break the round trip.
  for (int i = 1; i < kBeyondAscii; ++i) {
    // After sorting, equal code points lie side by side, so comparing neighbours finds every pair.
    if (reverse[i - 1].code_point == reverse[i].code_point) throw "two bytes share a code point";
  }
  return reverse;
}

constexpr std::array<Back, kBeyondAscii> kReverse = MakeReverse();

int RuleIndex(ControlBytes rule) { return rule == ControlBytes::kGlyphs ? 0 : 1; }

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch, ControlBytes rule) { return UnicodeOf(ch, rule); }

std::string_view Cp437Utf8(uint8_t ch, ControlBytes rule) {
  // A reference into the static table, so the view returned stays valid for the whole run; a local
  // copy would leave it dangling.
  const Utf8Form& form = kUtf8[RuleIndex(rule)][ch];
  return {form.bytes.data(), form.size};
}

void AppendCp437AsUtf8(std::string& out, uint8_t ch, ControlBytes rule) { out += Cp437Utf8(ch, rule); }

void AppendCp437AsUtf8(std::string& out, std::string_view text, ControlBytes rule) {
  // Picked once for the whole text, not again for each byte.
  const Utf8Table& table = kUtf8[RuleIndex(rule)];
  const size_t start = out.size();
  // No form is longer than three bytes; each is copied as its four, and the
  // next overwrites what is past its size.
  out.resize(start + 3 * text.size() + 1);
  char* to = out.data() + start;
  for (unsigned char ch : text) {
    const Utf8Form& form = table[ch];
    // The fixed size of four may write past the form's end. The last of n forms starts at most 3(n
    // - 1) bytes in and so ends by 3n + 1, which is the room made above.
    std::memcpy(to, form.bytes.data(), form.bytes.size());
    to += form.size;
  }
  // Cuts off the unused room and the surplus bytes of the last copy.
  out.resize(static_cast<size_t>(to - out.data()));
}

std::optional<uint8_t> UnicodeToCp437(char32_t code_point) {
  // ASCII is answered without the table, controls included, so U+0007 gives byte 7.
  if (code_point < 0x80) return static_cast<uint8_t>(code_point);
  const auto* it = std::lower_bound(kReverse.begin(), kReverse.end(), code_point,
                                    [](const Back& entry, char32_t cp) { return entry.code_point < cp; });
  // The search gives the first entry not below the code point, which may be a larger one or the
  // end, so equality must be checked. U+263A finds byte 1; U+2022 finds nothing, since byte 7
  // counts as a control in this table.
  if (it == kReverse.end() || it->code_point != code_point) return std::nullopt;
  return it->ch;
}

// Encodes at run time with the same function that built the tables, and so takes code points
// outside the code page too.
void AppendUtf8(std::string& out, char32_t cp) {
  const Utf8Form form = EncodeUtf8(cp);
  out.append(form.bytes.data(), form.size);
}

}  // namespace platform
