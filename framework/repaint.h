// Giving the caller back the screen that the shell or the chat took: the
// local screen saved with the tracked cursor and the current input line, and
// both screens repainted from that image afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "framework/screen_save.h"

namespace hingework {

// Clears both screens and rewrites rows 1 to 23 of the image to both sides,
// in runs of one colour; rows 24 and 25 (the status lines) are left alone.
void RepaintScreen(const ScreenImage& image);

// What an outer line editor had when the shell or the chat began.
struct TakenScreen {
  ScreenImage image{};
  int16_t cursor_row = 1;
  int16_t cursor_col = 1;
  std::string line;  // last_input, the outer call's current line
};

TakenScreen TakeScreen();

// Repaints the image and puts the cursor and the input line back, so the
// outer editor goes on where it was.
void GiveScreenBack(const TakenScreen& taken);

}  // namespace hingework
