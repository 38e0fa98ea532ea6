// RepaintScreen: the image's text rows, run by run, through the text
// writer; and the taking and giving back around the shell and the chat.
#include "framework/output/repaint.h"

#include <string>
#include <string_view>

#include "framework/output/screen_control.h"
#include "framework/output/text_writer.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace hingework {

namespace {

constexpr int kTextRows = 23;

struct CellColours {
  int fg = 0;
  int bg = 0;
  bool blink = false;
  bool operator==(const CellColours&) const = default;
};

CellColours ColoursOf(uint16_t cell) {
  const int attribute = platform::CellAttr(cell);
  return {attribute & 15, (attribute >> 4) & 7, (attribute & 128) != 0};
}

// Bytes a terminal acts on instead of showing go to the caller as blanks:
// they reach a text row only as glyphs of placed writes, and sent raw they
// would move the caller's cursor or start a sequence.
constexpr std::string_view kActedOn{"\0\a\b\t\n\v\f\r\x1b", 9};

char Shown(uint16_t cell) {
  const char ch = static_cast<char>(platform::CellChar(cell));
  return kActedOn.find(ch) == std::string_view::npos ? ch : ' ';
}

void WriteRun(const std::string& text, const CellColours& c, bool newline) {
  if (text.empty()) {
    if (newline) NewLines(1);
    return;
  }
  WriteText(text, {.fg = c.fg, .bg = c.bg, .newline = newline, .blink = c.blink});
}

}  // namespace

void RepaintScreen(const ScreenImage& image) {
  platform::ErrorSite site(site::kRepaintScreen);
  ClearScreen(0);
  CellColours pending = ColoursOf(image[0]);
  pending.blink = false;
  std::string text;
  for (int row = 1; row <= kTextRows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      const uint16_t cell = image[(row - 1) * platform::kScreenCols + (col - 1)];
      const CellColours colours = ColoursOf(cell);
      if (colours != pending) {
        WriteRun(text, pending, false);
        text.clear();
        pending = colours;
      }
      text += Shown(cell);
    }
    WriteRun(text, pending, row < kTextRows);
    text.clear();
  }
  // The console wraps on its own at column 80, so rows 22 and 23 written
  // whole scroll its window; it gets the saved cells back as they were.
  platform::Console& console = platform::console();
  for (int row = 1; row <= kTextRows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      const uint16_t cell = image[(row - 1) * platform::kScreenCols + (col - 1)];
      console.PutCell(row, col, platform::CellChar(cell), platform::CellAttr(cell));
    }
  }
}

TakenScreen TakeScreen() {
  TakenScreen taken;
  SaveLocalScreen(taken.image, 0, 1);
  taken.cursor_row = door.cursor_row;
  taken.cursor_col = door.cursor_col;
  return taken;
}

void GiveScreenBack(const TakenScreen& taken) {
  RepaintScreen(taken.image);
  door.cursor_row = taken.cursor_row;
  door.cursor_col = taken.cursor_col;
  WriteText("", {.row = door.cursor_row, .col = door.cursor_col});
}

}  // namespace hingework
