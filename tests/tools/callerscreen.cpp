// callerscreen < BYTES: what the caller's ANSI terminal (80 x 25, no
// scrolling window) shows after these bytes, on the emulated PC screen: the
// 25 rows as UTF-8 text, then one line of attributes per row in hex, then
// the cursor as "row col". The end-to-end tests compare the caller's screen
// before and after a sysop function with it.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/console.h"
#include "platform/console_dump.h"

int main() {
  const std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  platform::Console screen;
  screen.SetWindow(1, platform::kScreenRows);
  screen.Write(bytes);
  std::fputs(platform::ConsoleText(screen).c_str(), stdout);
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      std::printf("%02X", platform::CellAttr(screen.Cell(row, col)));
    }
    std::printf("\n");
  }
  std::printf("%d %d\n", screen.CursorRow(), screen.CursorCol());
  return 0;
}
