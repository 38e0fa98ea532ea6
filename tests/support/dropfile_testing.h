// What the drop-file tests and fuzz targets share: a file's bytes, a text
// drop file as lines and back, line edits by number, fixed-length records
// built field by field over a patterned background, and row 19 caught at the
// first wait, where a failing reader shows its message. No GoogleTest here:
// the fuzz targets link this library too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/fake_platform.h"

namespace dropfile_testing {

using Lines = std::vector<std::string>;
// Lines by number, counted from 1 as the formats count them, and their text.
using LineEdits = std::vector<std::pair<int, std::string>>;

// The whole file, byte for byte; none when it cannot be opened.
std::optional<std::string> FileBytes(const std::string& path);

// The lines that end with CR LF; anything after the last CR LF is dropped.
Lines SplitCrlf(const std::string& bytes);
// Whether nothing follows the last CR LF, as a drop-file writer leaves it.
bool EveryLineEndsWithCrlf(const std::string& bytes);
std::string JoinLines(const Lines& lines, const std::string& end = "\r\n");
// `lines` with the edited lines replaced.
Lines Replaced(Lines lines, const LineEdits& edits);

std::string Pad(std::string_view text, size_t width, char fill = ' ');

// A record of n patterned bytes, with fields put at their offsets in little
// endian. The step sets the pattern, so a byte the writer should keep but
// touches shows.
template <size_t kStep>
struct PatternedRecord {
  explicit PatternedRecord(size_t n) {
    for (size_t i = 0; i < n; ++i) data += static_cast<char>(0x80 + (i * kStep) % 64);
  }
  PatternedRecord& Text(size_t offset, std::string_view text) {
    data.replace(offset, text.size(), text);
    return *this;
  }
  PatternedRecord& Int(size_t offset, int64_t value, int width) {
    auto bits = static_cast<uint64_t>(value);
    std::string le;
    for (int i = 0; i < width; ++i) le += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return Text(offset, le);
  }
  PatternedRecord& Int16(size_t offset, int64_t value) { return Int(offset, value, 2); }
  PatternedRecord& Int32(size_t offset, int64_t value) { return Int(offset, value, 4); }
  PatternedRecord& Byte(size_t offset, int value) { return Int(offset, value, 1); }
  std::string data;
};

// Keeps in `text` the console row as it stands at the first wait: a reader
// that fails shows its message there during the pause, before the error
// screen covers it. `text` must outlive the world's waits.
void WatchRowAtFirstWait(fake::World& world, std::string& text, int row = 19);

}  // namespace dropfile_testing
