// The local screen image and the PC text attribute: bits 0-3 foreground,
// 4-6 background, 7 blink; the framework writes a blinking foreground as
// colour + 16.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace hingework {

using ScreenImage = platform::ScreenImage;

// Copies the 2000 cells of the local screen into the image. There is one
// display page and no snow to avoid, so page and fast change nothing.
void SaveLocalScreen(ScreenImage& image, int page, int fast);

int MakeAttribute(int fg, int bg);
void SplitAttribute(int& fg, int& bg, int attribute);

}  // namespace hingework
