// Reading and writing a text drop file by its layout.
#include "framework/dropfiles/text_drop_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace hingework {

namespace {

// The drop file this run read: its lines as they stand, with their ends,
// which the writer gives back; and the same lines as the format takes them,
// slot 0 unused. They belong to the format, not to the door state.
platform::TextLines read_text;
std::vector<std::string> kept_lines;

// The lines the file had, up to the layout's count.
int LinesRead() { return static_cast<int>(read_text.lines.size()); }

void RequireMinutesLine(const TextLayout& layout) {
  const int n = layout.minutes_line;
  const std::string& path = KeptDropFile(door.drop_file_path).Named();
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

// Line n as it goes back: as read, unless the session changed its value.
std::string LineToWrite(const TextLine& line, int n) {
  const std::string& value = KeptLine(n);
  if (line.give) {
    std::string now = line.give();
    if (now != (line.as_read ? line.as_read(value) : value)) return now;
  }
  return read_text.lines[static_cast<size_t>(n - 1)];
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
  read_text = ReadDropFileText(door.drop_file_path, layout.read_site, count);
  kept_lines.assign(1, std::string());
  for (const std::string& line : read_text.lines) kept_lines.push_back(layout.trim ? Trim(line) : line);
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
  const int count = std::min(static_cast<int>(layout.lines.size()), LinesRead());
  platform::TextLines text;
  for (int n = 1; n <= count; ++n) {
    const TextLine& line = layout.lines[static_cast<size_t>(n - 1)];
    std::string written = LineToWrite(line, n);
    if (line.optional && Trim(written).empty()) continue;
    text.lines.push_back(std::move(written));
    text.ends.push_back(read_text.ends[static_cast<size_t>(n - 1)]);
  }
  WriteDropFileText(door.drop_file_path, text);
}

}  // namespace hingework
