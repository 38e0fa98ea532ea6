// Giving the caller back the screen that the shell or the chat took: the
// local screen saved with the tracked cursor, and both screens repainted from
// that image afterwards. The outer line editor keeps its own line meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "framework/output/screen_save.h"

namespace hingework {

// Clears both screens and rewrites rows 1 to 23 of the image to both sides,
// in runs of one colour; rows 24 and 25 (the status lines) are left alone.
void RepaintScreen(const ScreenImage& image);

// What the screens showed when the shell or the chat began.
struct TakenScreen {
  ScreenImage image{};
  int16_t cursor_row = 1;
  int16_t cursor_col = 1;
};

TakenScreen TakeScreen();

// Repaints the image and puts the cursor back, so the outer editor goes on
// where it was.
void GiveScreenBack(const TakenScreen& taken);

}  // namespace hingework
