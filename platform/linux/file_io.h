// What the two halves of the files service share: an fd closed with its
// scope, whole writes and reads at an offset, the text-line reader, and the
// case-blind lookup of a name in a directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform::file_io {

// An fd closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Writes all of `bytes`; false with errno set when the system refuses.
bool WriteAll(int fd, std::string_view bytes);

// Up to n bytes from offset; fewer at the end of the file. A failed read
// fails naming `path`.
std::string ReadAt(int fd, int64_t offset, int64_t n, const std::string& path);
// The same into `out`, whose memory serves again.
void ReadAtInto(int fd, int64_t offset, int64_t n, const std::string& path, std::string& out);

// The lines of an open file under the text rules of files.h, and how each
// ended when `ends` is given; `path` names the file in a failure.
std::vector<std::string> ReadLinesOf(int fd, const std::string& path, int max_lines,
                                     std::vector<LineEnd>* ends = nullptr);

std::string LowerCase(std::string_view name);

// What a name that is not a regular file is, for the sysop: "a FIFO, not a
// regular file". `mode` is a stat's st_mode.
std::string NotARegularFile(unsigned mode);

// The failure for a file that exists but is no regular file: code 75 with
// what it is.
[[noreturn]] void FailNotARegularFile(unsigned mode, const std::string& subject);

// The entry of the open directory whose name equals `name` ignoring ASCII
// case; the smallest such name when there are several, so the choice is
// stable. `dir_fd` may be an O_PATH descriptor.
bool FindIgnoringCase(int dir_fd, std::string_view name, std::string& found);

}  // namespace platform::file_io
