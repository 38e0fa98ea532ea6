// Clock texts and wake times shared by every clock.
#include "platform/clock.h"

#include <cstdio>

namespace platform {

// Measures how far `b` lies ahead of `a` around the day: from 86399 to 0 the remainder is -86399,
// which becomes 1, so true. Equal seconds give false.
bool SecondBefore(int32_t a, int32_t b) {
  int32_t ahead = (b - a) % kSecondsPerDay;
  if (ahead < 0) ahead += kSecondsPerDay;
  return ahead != 0 && ahead < kSecondsPerDay / 2;
}

void WakeTime::NoLaterThanSecond(int32_t second) {
  // A negative second means none is set, so any given one is taken.
  if (second_of_day < 0 || SecondBefore(second, second_of_day)) second_of_day = second;
}

std::string TimeText(const TimeOfDay& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

std::string DateText(const CalendarDate& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.month % 100, d.day % 100, d.year % 10000);
  return text;
}

}  // namespace platform
