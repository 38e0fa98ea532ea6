// Screen-wide operations on both screens, and the local-console helpers the
// other procedures share: the block-letter banner, the local backspace and
// whole-second waits.
#pragma once

#include <cstdint>
#include <string>

namespace hingework {

// Clears both screens to background bg (folded into 0-7), the tracked
// cursor to (1, 1), and redraws the status lines.
void ClearScreen(int bg);

// The text in 8 x 8 block letters of the fill character on the local screen.
void DrawBanner(const std::string& text, const std::string& fill, int row, int col, int attribute);

// Erases the cell left of the local cursor and returns its position.
void LocalBackspace(int16_t& row, int16_t& col);

// Waits n units of 18 ticks of the 18.2 Hz timer, reading nothing.
void DelaySeconds(int n);

// Waits like DelaySeconds, but a key on the local keyboard ends it early
// (the key is taken).
void DelaySecondsOrKey(int n);

}  // namespace hingework
