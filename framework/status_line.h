// The sysop's status lines on rows 24 and 25 of the local screen: the
// caller and time information, or the help bar with the sysop's keys. The
// caller never sees them. ShowStatusLine also does the session's time
// arithmetic, whether or not anything is drawn.
#pragma once

namespace hingework {

// Recomputes now_minute, minutes_in_door, minutes_used and minutes_left, and
// draws the information lines when the local display is on.
void ShowStatusLine();

// Switches rows 24 and 25 between the help bar and the information lines.
void ToggleHelpBar();

}  // namespace hingework
