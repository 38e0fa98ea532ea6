// Reading and writing a text drop file by its layout.
#include "framework/dropfiles/text_drop_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace hingework {

namespace {

// The lines of the drop file this run read, slot 0 unused: what the writer
// gives back for the lines the door does not change. They belong to the
// format, not to the door state.
std::vector<std::string> kept_lines;

// The lines the file had, up to the layout's count.
int LinesRead() { return kept_lines.empty() ? 0 : static_cast<int>(kept_lines.size()) - 1; }

void RequireMinutesLine(const TextLayout& layout) {
  const int n = layout.minutes_line;
  const std::string& path = KeptDropFile(door.drop_file_path).Path();
  const std::string line = std::to_string(n);
  if (LinesRead() < n) {
    DropFileUnusable(platform::code::kInputPastEnd, layout.read_site, path,
                     "ends at line " + std::to_string(LinesRead()) + ", before the minutes left on line " + line);
  }
  if (!HoldsNumber(KeptLine(n))) {
    DropFileUnusable(platform::code::kIllegalFunctionCall, layout.read_site, path,
                     "holds no number of minutes left on line " + line);
  }
}

}  // namespace

const std::string& KeptLine(int number) {
  static const std::string none;
  return number >= 0 && static_cast<size_t>(number) < kept_lines.size() ? kept_lines[static_cast<size_t>(number)]
                                                                        : none;
}

void ReadTextDropFile(const TextLayout& layout) {
  platform::ErrorSite site(layout.read_site);
  door.drop_file_kind = layout.kind;
  const int count = static_cast<int>(layout.lines.size());
  kept_lines = ReadDropFileLines(door.drop_file_path, layout.read_site, count, layout.trim);
  RequireMinutesLine(layout);
  for (int n = 1; n <= count; ++n) {
    const TextLine& line = layout.lines[static_cast<size_t>(n - 1)];
    if (line.take) line.take(KeptLine(n));
  }
}

void WriteTextDropFile(const TextLayout& layout) {
  platform::ErrorSite site(layout.write_site);
  // A line the file did not have is not invented: a BBS would take its
  // blanks and zeros for figures.
  const int count =
      std::min(layout.lines_to_write ? layout.lines_to_write() : static_cast<int>(layout.lines.size()), LinesRead());
  std::vector<std::string> lines(1);
  for (int n = 1; n <= count; ++n) {
    const TextLine& line = layout.lines[static_cast<size_t>(n - 1)];
    std::string text = line.give ? line.give(KeptLine(n)) : KeptLine(n);
    if (!line.optional || !text.empty()) lines.push_back(std::move(text));
  }
  WriteDropFileLines(door.drop_file_path, lines);
}

}  // namespace hingework
