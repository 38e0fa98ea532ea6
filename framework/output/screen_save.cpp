// Screen save and the attribute helpers.
#include "framework/output/screen_save.h"

#include "platform/platform.h"

namespace hingework {

void SaveLocalScreen(ScreenImage& image, int /*page*/, int /*fast*/) { image = platform::console().Cells(); }

int MakeAttribute(int fg, int bg) { return ((fg & 16) ? 128 : 0) + (bg & 15) * 16 + (fg & 15); }

void SplitAttribute(int& fg, int& bg, int attribute) {
  fg = (attribute & 15) + ((attribute & 128) ? 16 : 0);
  bg = (attribute / 16) & 7;
}

}  // namespace hingework
