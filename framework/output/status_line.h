// The sysop's status lines on rows 24 and 25 of the local screen: the
// caller and time information, or the help bar with the sysop's keys. The
// caller never sees them. ShowStatusLine also does the session's time
// arithmetic, whether or not anything is drawn.
#pragma once

#include <cstdint>
#include <string>

namespace hingework {

// The session's minutes as of now, as ShowStatusLine stores them in the
// door state.
struct TimeFigures {
  int16_t now_minute = 0;
  int16_t minutes_in_door = 0;
  int16_t minutes_used = 0;
  int16_t minutes_left = 0;
};
TimeFigures CountTimeFigures();

// Recomputes now_minute, minutes_in_door, minutes_used and minutes_left, and
// draws the information lines when the local display is on.
void ShowStatusLine();

// Switches rows 24 and 25 between the help bar and the information lines.
void ToggleHelpBar();

// A word for the sysop on row 24 while the local display is on, until the
// next refresh of the status lines; the caller never sees it.
void ShowStatusHint(const std::string& hint);

// The sysop's terminal shows the console while the local display is on and
// a blank screen while it is off; the console itself stays current.
void ApplyLocalDisplay();

}  // namespace hingework
