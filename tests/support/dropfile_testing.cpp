// The shared drop-file test helpers: files, CR LF lines and the row watch.
#include "tests/support/dropfile_testing.h"

#include <fstream>
#include <sstream>

namespace dropfile_testing {

namespace {

// Where the text after the last CR LF starts.
size_t SplitAt(const std::string& bytes, Lines* lines) {
  // For "a\r\nb" the loop stores "a", moves start to 3 and returns 3; without a CR LF it returns
  // 0.
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    if (lines != nullptr) lines->push_back(bytes.substr(start, end - start));
  }
  return start;
}

}  // namespace

std::optional<std::string> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Only a failed open gives nullopt; an empty file gives an empty string.
  if (!in.good()) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Lines SplitCrlf(const std::string& bytes) {
  Lines lines;
  SplitAt(bytes, &lines);
  return lines;
}

// Empty input passes, since 0 equals its size.
bool EveryLineEndsWithCrlf(const std::string& bytes) { return SplitAt(bytes, nullptr) == bytes.size(); }

std::string JoinLines(const Lines& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

Lines Replaced(Lines lines, const LineEdits& edits) {
  // Numbers must run from 1 to lines.size(), as operator[] makes no check; of two edits to one
  // line the later wins.
  for (const auto& [line, text] : edits) lines[static_cast<size_t>(line - 1)] = text;
  return lines;
}

std::string Pad(std::string_view text, size_t width, char fill) {
  std::string out(text);
  // A text longer than width is cut to it.
  out.resize(width, fill);
  return out;
}

void WatchRowAtFirstWait(fake::World& world, std::string& text, int row) {
  // The earlier handler is kept and called after the look, so scripted events still arrive. A
  // blank row still holds its spaces, so it ends the watch too.
  auto next_event = world.clock.next_event;
  world.clock.next_event = [&text, row, next_event](unsigned sources) {
    if (text.empty()) text = fake::ScreenRow(row);
    return next_event(sources);
  };
}

}  // namespace dropfile_testing
