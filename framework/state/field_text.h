// Texts as the drop files and the command line hold them: blanks trimmed,
// and the number a text starts with, read as BASIC's VAL reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hingework {

// Leading and trailing blanks removed.
std::string Trim(std::string_view text);
// A fixed-width field's text: blanks and NUL bytes removed from both ends,
// since BBSes pad with either.
std::string TrimField(std::string_view text);

// The number at the start of a text after leading blanks (sign, digits,
// decimal part), rounded to the nearest integer; 0 when there is none.
int64_t NumberFromText(std::string_view text);
// Whether the text starts with such a number.
bool HoldsNumber(std::string_view text);
// The same, saturated to the field it goes into: a time left of 99999
// minutes is 32767, never a negative figure.
int16_t Int16FromText(std::string_view text);
int32_t Int32FromText(std::string_view text);
int16_t SaturateInt16(int64_t value);
int32_t SaturateInt32(int64_t value);

// A number as the writers write it: decimal, no leading blank.
std::string NumberText(int64_t value);

}  // namespace hingework
