// Reading and writing a text drop file by its layout.
#include "framework/dropfiles/text_drop_file.h"

#include <vector>

#include "platform/failure.h"

namespace hingework {

namespace {

// The lines of the drop file this run read, slot 0 unused: what the writer
// gives back for the lines the door does not change. They belong to the
// format, not to the door state.
std::vector<std::string> kept_lines;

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
  for (int n = 1; n <= count; ++n) {
    const TextLine& line = layout.lines[static_cast<size_t>(n - 1)];
    if (line.take) line.take(KeptLine(n));
  }
}

void WriteTextDropFile(const TextLayout& layout) {
  platform::ErrorSite site(layout.write_site);
  const int count = layout.lines_to_write ? layout.lines_to_write() : static_cast<int>(layout.lines.size());
  std::vector<std::string> lines(1);
  for (int n = 1; n <= count; ++n) {
    const TextLine& line = layout.lines[static_cast<size_t>(n - 1)];
    std::string text = line.give ? line.give(KeptLine(n)) : KeptLine(n);
    if (!line.optional || !text.empty()) lines.push_back(std::move(text));
  }
  WriteDropFileLines(door.drop_file_path, lines);
}

}  // namespace hingework
