// Clearing both screens, the banner, the local backspace and the waits.
#include "framework/output/screen_control.h"

#include "framework/output/markup.h"
#include "framework/output/status_line.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/font.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace hingework {

namespace {

constexpr unsigned char kFullBlock = 219;
constexpr int kTicksPerUnit = 18;

int FoldBackground(int bg) {
  if (bg >= 8 && bg <= 15) return bg - 8;
  if (bg >= 16 && bg <= 23) return bg - 16;
  if (bg >= 24 && bg <= 31) return bg - 24;
  if (bg >= 32) return 0;
  return bg;
}

// Waits until the tick count has moved n x 18 times; with watch_keyboard a
// local key ends the wait. A session that is being ended by a signal, or
// whose caller hung up, does not sit out its delays.
void WaitTicks(int n, bool watch_keyboard) {
  if (n <= 0) return;
  platform::Clock& clock = platform::clock();
  const int64_t target = platform::TicksFromMs(clock.MonotonicMs()) + static_cast<int64_t>(n) * kTicksPerUnit;
  const unsigned sources = watch_keyboard ? platform::kWaitKeyboard : platform::kWaitNothing;
  while (platform::TicksFromMs(clock.MonotonicMs()) < target) {
    if (platform::TerminateRequested() || platform::HangupRequested()) return;
    if (watch_keyboard && !platform::keyboard().ReadKey().empty()) return;
    clock.Wait(platform::MsFromTicks(target), sources);
  }
}

}  // namespace

void ClearScreen(int bg) {
  platform::ErrorSite site(site::kClearScreen);
  door.cursor_row = 1;
  door.cursor_col = 1;
  std::string clear = ColourPrefix(15, FoldBackground(bg)) + kEscText + "[2J";
  const bool ansi = AnsiOn();
  if (RemotePresent()) platform::line().SendAhead(ansi ? clear : std::string("\f"));
  // The console follows the caller's screen with the display off too; the
  // status lines are drawn only while it is on.
  platform::Console& console = platform::console();
  console.PutCursor(1, 1);
  if (ansi) {
    console.Write(clear);
    console.LineEnd();
  } else {
    console.ClearWindow();
  }
  ShowStatusLine();
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): row, then column, as every screen call has them
void DrawBanner(const std::string& text, const std::string& fill, int row, int col, int attribute) {
  if (text.empty()) return;
  const unsigned char fill_char = fill.empty() ? kFullBlock : static_cast<unsigned char>(fill[0]);
  platform::Console& console = platform::console();
  int last_row = 0;
  int last_col = 0;
  for (int r = 0; r < 8; ++r) {
    for (size_t i = 0; i < text.size(); ++i) {
      const platform::Glyph& glyph = platform::FontGlyph(static_cast<unsigned char>(text[i]));
      for (int b = 0; b < 8; ++b) {
        if ((glyph[r] & (0x80 >> b)) == 0) continue;
        last_row = row + r;
        last_col = col + 8 * static_cast<int>(i) + b;
        console.PutCell(last_row, last_col, fill_char, static_cast<uint8_t>(attribute));
      }
    }
  }
  if (last_row != 0) console.PutCursor(last_row, last_col);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): row, then column, as every screen call has them
void LocalBackspace(int16_t& row, int16_t& col) {
  platform::Console& console = platform::console();
  int r = console.CursorRow();
  int c = console.CursorCol();
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = platform::kScreenCols;
  }
  console.PutCursor(r, c);
  console.Write(kBlankText);
  row = static_cast<int16_t>(r);
  col = static_cast<int16_t>(c);
}

void DelaySeconds(int n) { WaitTicks(n, false); }

void DelaySecondsOrKey(int n) { WaitTicks(n, true); }

}  // namespace hingework
