// The console as text.
#include "platform/console_dump.h"

#include <fstream>

#include "platform/console.h"
#include "platform/cp437.h"

namespace platform {

// Builds the text through Console::Cell, whose first call makes any held changes; characters alone
// are used, so colours are lost.
std::string ConsoleText(const Console& console) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line;
    for (int col = 1; col <= kScreenCols; ++col) AppendCp437AsUtf8(line, CellChar(console.Cell(row, col)));
    size_t end = line.find_last_not_of(' ');
    // A row of blanks alone has no last character to find and becomes an empty line.
    line.erase(end == std::string::npos ? 0 : end + 1);
    text += line + "\n";
  }
  return text;
}

void DumpConsole(const Console& console, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << ConsoleText(console);
}

}  // namespace platform
