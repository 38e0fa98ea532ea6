// Letter case the way DOS and the BBSes have it: a to z and A to Z only;
// every other byte, CP437's letters among them, stays as it is whatever the
// locale says.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string InCapitals(std::string_view text) {
  std::string capitals(text);
  for (char& c : capitals) c = UpperAscii(c);
  return capitals;
}

inline std::string InSmallLetters(std::string_view text) {
  std::string small(text);
  for (char& c : small) c = LowerAscii(c);
  return small;
}

constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace platform
