// Colour-code markup: the colour table, the blink form, and the two steps
// the text writer runs over a marked-up text.
#include "framework/output/markup.h"

#include <string_view>

#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/failure.h"

namespace hingework {

namespace {

// Foreground pieces by colour number (the PC palette, ANSI colour order).
constexpr const char* kForegroundPiece[16] = {
    "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
    "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;",
};
constexpr const char* kBrightWhitePiece = "[1;37;";

// Background pieces by colour number; 0 and every other value take "40m".
constexpr const char* kBackgroundPiece[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

// The code characters and the colours of their spans.
struct CodeCharacter {
  char code;
  int colour;
};
constexpr CodeCharacter kCodeCharacters[] = {
    {'~', 9}, {'`', 10}, {'@', 11}, {'^', 12}, {'|', 13}, {'{', 14}, {'}', 15},
};

int SpanColour(char c) {
  for (const CodeCharacter& entry : kCodeCharacters) {
    if (entry.code == c) return entry.colour;
  }
  return -1;
}

bool IsCodeCharacter(char c) { return SpanColour(c) >= 0; }

// "%*" or "*%" followed by a code character.
bool IsThreeCharacterModifier(std::string_view s) {
  return s.size() == 3 && (s.substr(0, 2) == "%*" || s.substr(0, 2) == "*%") && IsCodeCharacter(s[2]);
}

// "*" or "%" followed by a code character.
bool IsTwoCharacterModifier(std::string_view s) {
  return s.size() == 2 && (s[0] == '*' || s[0] == '%') && IsCodeCharacter(s[1]);
}

// The characters at 1-based position i, at most n of them (as MID$ gives them).
std::string_view Mid(const std::string& text, size_t i, size_t n) {
  if (i < 1 || i > text.size()) return {};
  return std::string_view(text).substr(i - 1, n);
}

void EraseFirst(std::string& text, char c) {
  size_t at = text.find(c);
  if (at != std::string::npos) text.erase(at, 1);
}

}  // namespace

std::pair<std::string, std::string> AnsiColour(int fg, int bg) {
  platform::ErrorSite site(site::kAnsiColour);
  if (!door.colour_mode) return {std::string(kEscText) + kBrightWhitePiece, "40m"};
  std::string foreground = kEscText + std::string(fg >= 0 && fg <= 15 ? kForegroundPiece[fg] : kBrightWhitePiece);
  std::string background = bg >= 1 && bg <= 7 ? kBackgroundPiece[bg] : kBackgroundPiece[0];
  return {foreground, background};
}

std::string ColourPrefix(int fg, int bg) {
  auto [foreground, background] = AnsiColour(fg, bg);
  return foreground + background;
}

std::string BlinkPrefix(int c, int bg) {
  std::string prefix = ColourPrefix(c, bg);
  if (c > 7) {
    std::string blinking = prefix + prefix;
    blinking[12] = '5';  // the second copy's intensity digit
    return blinking;
  }
  prefix[2] = '5';
  return prefix;
}

std::string ResetSequence() { return std::string(kEscText) + "[0m"; }

void StripMarkupModifiers(std::string& text, int start) {
  const size_t n = text.size();
  for (size_t i = start < 1 ? 1 : static_cast<size_t>(start); i <= n; ++i) {
    if (IsThreeCharacterModifier(Mid(text, i, 3))) text.erase(i - 1, 3);
    if (IsTwoCharacterModifier(Mid(text, i, 2))) text.erase(i - 1, 2);
  }
}

void ExpandMarkup(MarkedUpText& text, const WriteOptions& base) {
  std::string& coloured = text.coloured;
  std::string& plain = text.plain;
  const int fg = base.fg;
  const int bg = base.bg;
  size_t p = 0;  // 1-based position of the last span's opening character
  for (;;) {
    // Find the next code character after p that has a later twin.
    size_t k = 0;
    size_t q = std::string::npos;
    for (size_t at = p + 1; at <= coloured.size(); ++at) {
      char c = coloured[at - 1];
      if (!IsCodeCharacter(c)) continue;
      size_t twin = coloured.find(c, at);  // 0-based search from the character after k
      if (twin == std::string::npos) continue;
      k = at;
      q = twin + 1;
      break;
    }
    if (k == 0) return;

    p = k;
    const char c = coloured[k - 1];
    int colour = SpanColour(c);
    EraseFirst(plain, c);
    EraseFirst(plain, c);

    bool span_blinks = false;
    size_t head_length = k - 1;
    std::string_view before2 = k >= 3 ? std::string_view(coloured).substr(k - 3, 2) : std::string_view();
    char before1 = k >= 2 ? coloured[k - 2] : '\0';
    if (before2 == "%*" || before2 == "*%") {
      head_length = k - 3;
      colour -= 8;
      span_blinks = true;
    } else if (before1 == '*') {
      head_length = k - 2;
      colour -= 8;
    } else if (before1 == '%') {
      head_length = k - 2;
      span_blinks = true;
    }

    std::string span =
        (span_blinks ? BlinkPrefix(colour, bg) : ColourPrefix(colour, bg)) + coloured.substr(k, q - k - 1);
    std::string rest = (base.blink ? BlinkPrefix(fg, bg) : ColourPrefix(fg, bg)) + coloured.substr(q);
    coloured = coloured.substr(0, head_length) + ResetSequence() + span + ResetSequence() + rest;
  }
}

}  // namespace hingework
