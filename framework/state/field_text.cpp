// The field texts.
#include "framework/state/field_text.h"

#include <cmath>
#include <limits>

namespace hingework {

std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  // Nothing but blanks: substr from npos would throw.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string TrimField(std::string_view text) {
  // The length is given because a literal read without it would end at the NUL, leaving only the
  // blank as padding.
  constexpr std::string_view kPadding(" \0", 2);
  const size_t first = text.find_first_not_of(kPadding);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kPadding) - first + 1));
}

namespace {

// Where the digits of the number at the start of the text end; `begin` when
// it holds none.
size_t NumberEnd(std::string_view text, size_t begin) {
  // Getting `begin` back means no number, so a sign or a point with no digit beside it does not
  // count: "-.5" ends at 3, "-" and "." at 0.
  size_t i = begin;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  bool any = i > digits;
  if (i < text.size() && text[i] == '.') {
    const size_t fraction = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    any = any || i > fraction;
  }
  return any ? i : begin;
}

}  // namespace

bool HoldsNumber(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  return begin != std::string_view::npos && NumberEnd(text, begin) != begin;
}

int64_t NumberFromText(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  // The sign is stepped over whichever it is; the loops below check the size again, so a lone "-"
  // ends as no number.
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  double value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      value += (text[i] - '0') * scale;
      any = true;
    }
  }
  if (!any) return 0;
  // Far beyond any field; keeps the conversion to an integer defined.
  constexpr double kLimit = 9.0e18;
  if (value > kLimit) value = kLimit;
  // Under the default rounding mode a half goes to the even neighbour: "12.5" gives 12 and "13.5"
  // gives 14. The limit above is applied before the sign, so it holds for negative numbers too.
  return static_cast<int64_t>(std::nearbyint(negative ? -value : value));
}

// Compared at 64 bits before narrowing; a plain cast would turn 40000 into -25536.
int16_t SaturateInt16(int64_t value) {
  if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(value);
}

int32_t SaturateInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Rounding comes first and the field's limits after it, so "32767.6" becomes 32768 and then 32767.
int16_t Int16FromText(std::string_view text) { return SaturateInt16(NumberFromText(text)); }
int32_t Int32FromText(std::string_view text) { return SaturateInt32(NumberFromText(text)); }

std::string NumberText(int64_t value) { return std::to_string(value); }

}  // namespace hingework
