// The console notes its changes and makes them when something reads it. Read
// after every change or only at the end, it must be the same console: the
// same cells, cursor, colours, window, status rows, blanking and beeps,
// whatever mix of interpreted text, placed text and cell writes came, and
// however the text fell across the pieces it is held in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

using platform::Console;

struct Seen {
  platform::ScreenImage cells;
  int row, col, top, bottom;
  uint8_t attr;
  bool visible, kept, blanked;
  int beeps;
  bool operator==(const Seen&) const = default;
};

Seen Look(const Console& c) {
  return {c.Cells(),     c.CursorRow(),     c.CursorCol(),      c.WindowTop(), c.WindowBottom(),
          c.Attribute(), c.CursorVisible(), c.StatusRowsKept(), c.Blanked(),   c.PendingBeeps()};
}

// About `size` bytes of art that moves, colours, scrolls, rings and ends
// with a sequence cut in the middle, numbered so that no two rows are alike.
std::string Art(size_t size, int seed) {
  std::string text;
  for (int n = 0; text.size() < size; ++n) {
    const int k = n + seed;
    text += "\x1b[" + std::to_string(k % 23 + 1) + ";" + std::to_string(k % 37 + 1) + "H";
    text += "\x1b[" + std::to_string(k % 2) + ";3" + std::to_string(k % 8) + ";4" + std::to_string(k / 8 % 8) + "m";
    text += std::string(static_cast<size_t>(k % 29), static_cast<char>(0xB0 + k % 3)) + "#" + std::to_string(k);
    if (k % 11 == 0) text += "\r\n\n";
    if (k % 97 == 0) text += "\a\x1b[s\x1b[5B\x1b[K\x1b[u";
    if (k % 389 == 0) text += "\x1b[2J";
  }
  return text + "\x1b[1;";
}

using Step = std::function<void(Console&)>;

// Changes of every kind, text among them large enough to fill several held
// pieces and to pass the most the console holds.
std::vector<Step> Steps() {
  std::vector<Step> steps;
  steps.push_back([](Console& c) { c.Write(Art(3000, 1)); });
  steps.push_back([](Console& c) { c.WriteAt(24, 1, "STATUS LINE", 15, 1); });
  steps.push_back([](Console& c) { c.KeepStatusRows(true); });
  steps.push_back([](Console& c) { c.SetWindow(1, 25); });
  steps.push_back([](Console& c) { c.Write(Art(200 * 1024, 2)); });
  steps.push_back([](Console& c) { c.Write("5m\x07tail of the cut sequence"); });
  steps.push_back([](Console& c) { c.PutCell(3, 7, 'X', 0x4E); });
  steps.push_back([](Console& c) { c.PutCursor(10, 70); });
  steps.push_back([](Console& c) { c.SetColours(14, 1); });
  steps.push_back([](Console& c) { c.Write("placed after the cursor, wrapping past column eighty"); });
  steps.push_back([](Console& c) { c.LineEnd(); });
  steps.push_back([](Console& c) { c.SetCursorVisible(false); });
  steps.push_back([](Console& c) { c.Beep(); });
  steps.push_back([](Console& c) { c.SetBlanked(true); });
  for (int i = 0; i < 300; ++i) {
    steps.push_back([i](Console& c) { c.Write(Art(997 + static_cast<size_t>(i) * 31, i)); });
    if (i % 50 == 0) steps.push_back([](Console& c) { c.ClearWindow(); });
  }
  steps.push_back([](Console& c) { c.Write(Art(platform::Console::kMostHeldBytes + 12345, 7)); });
  steps.push_back([](Console& c) { c.SetBlanked(false); });
  steps.push_back([](Console& c) { c.SetWindow(1, 23); });
  steps.push_back([](Console& c) { c.WriteAt(25, 70, "0:59", 15, 1); });
  steps.push_back([](Console& c) { c.KeepStatusRows(false); });
  steps.push_back([](Console& c) { c.Write("\x1b[25;1Hbelow the window\r\n\r\n"); });
  steps.push_back([](Console& c) { c.ClearAll(); });
  steps.push_back([](Console& c) { c.Write(Art(70 * 1024, 9)); });
  // Text and cell writes over each other: only their order decides.
  steps.push_back([](Console& c) { c.Write("\x1b[5;1Hwritten first"); });
  steps.push_back([](Console& c) { c.PutCell(5, 3, '@', 0x1F); });
  steps.push_back([](Console& c) { c.WriteAt(6, 1, "placed first", 10, 0); });
  steps.push_back([](Console& c) { c.Write("\x1b[6;3Hover"); });
  return steps;
}

TEST(ConsoleHeld, ReadAfterEveryChangeOrOnlyAtTheEndIsTheSameConsole) {
  Console eager;
  Console held;
  std::vector<Seen> seen;
  for (const Step& step : Steps()) {
    step(eager);
    seen.push_back(Look(eager));
    step(held);
  }
  EXPECT_GT(held.HeldChanges(), 0u);
  EXPECT_TRUE(Look(held) == seen.back());
  EXPECT_EQ(held.HeldChanges(), 0u);

  // Read at every other step, the console agrees at each of them.
  Console sometimes;
  std::vector<Step> steps = Steps();
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i](sometimes);
    if (i % 2 == 1) {
      EXPECT_TRUE(Look(sometimes) == seen[i]) << "after step " << i;
    }
  }
}

TEST(ConsoleHeld, HoldsNoMoreThanItsMost) {
  Console console;
  const std::string art = Art(64 * 1024, 3);
  for (int i = 0; i < 64; ++i) {
    console.Write(art);
    ASSERT_LE(console.HeldBytes(), platform::Console::kMostHeldBytes);
  }
  for (int i = 0; i < 10000; ++i) console.WriteAt(24, 1, "status", 15, 1);
  EXPECT_LE(console.HeldChanges(), 4096u + 1);
}

TEST(ConsoleHeld, ReleaseMakesWhatIsHeldAndTheVersionMoves) {
  Console console;
  const uint64_t before = console.Version();
  console.Write(Art(100 * 1024, 5));
  EXPECT_TRUE(console.HoldsMuch());
  console.Release();
  EXPECT_EQ(console.HeldBytes(), 0u);
  EXPECT_FALSE(console.HoldsMuch());
  EXPECT_GT(console.Version(), before);

  Console eager;
  eager.Write(Art(100 * 1024, 5));
  EXPECT_TRUE(Look(eager) == Look(console));
}

// A screen file's blocks are lent in pieces and handed over after their
// last piece; the console must be the one that copied every piece, whether
// it is read in the middle of a block, between blocks or only at the end, and
// whatever the door does with the memory of a block it handed over.
TEST(ConsoleHeld, LentBlocksMakeTheSameConsoleAsCopiedText) {
  const std::string art = Art(5 * 64 * 1024 + 777, 11);
  for (int read_every : {0, 1, 7}) {
    Console copied;
    Console lent;
    int pieces = 0;
    for (size_t at = 0; at < art.size(); at += 64 * 1024) {
      std::string block = lent.SpareBlock();
      block.assign(art, at, 64 * 1024);
      const std::string_view bytes = block;
      for (size_t p = 0; p < bytes.size(); p += 256) {
        copied.Write(bytes.substr(p, 256));
        lent.WriteLent(bytes.substr(p, 256));
        if (read_every > 0 && ++pieces % (read_every * 37) == 0) {
          ASSERT_TRUE(Look(lent) == Look(copied)) << "in the middle of a block";
        }
      }
      // Other changes between the blocks keep their place among them.
      copied.PutCell(2, 2, '*', 0x1E);
      lent.PutCell(2, 2, '*', 0x1E);
      lent.Keep(std::move(block));
      block.assign(64 * 1024, '!');  // what the door does with its variable does not reach the console
      ASSERT_LE(lent.HeldBytes(), platform::Console::kMostHeldBytes);
    }
    EXPECT_TRUE(Look(lent) == Look(copied)) << "read every " << read_every;
    // A spare block is one the console no longer needs: filling it changes nothing.
    std::string spare = lent.SpareBlock();
    spare.assign(64 * 1024, '?');
    EXPECT_TRUE(Look(lent) == Look(copied));
  }
}

}  // namespace
