// Files, as a DOS door sees them. Names are matched as DOS matches them: a
// path that does not exist as written is resolved one component at a time
// ignoring case (the exact name wins where both exist). Text lines end at
// CR LF, a lone LF, or the end of the file, and a Ctrl-Z ends a text file.
// Text files are written with CR LF and replace the old file whole. Every
// failure throws a DoorError (failure.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The path as it exists on disk, matched ignoring case where the exact name
// does not exist; the path as given when nothing matches.
std::string ResolvePath(const std::string& path);

// A DOS path inside a BBS file: backslashes are separators, and a drive
// letter X: stands for $HINGEWORK_DRIVE_X, or for / without it.
std::string LocalPathFromDos(const std::string& dos_path);

// True when a file of that name can be opened for reading; never fails.
bool FileExists(const std::string& path);

// Up to max_lines lines (all when max_lines < 0), line ends removed.
std::vector<std::string> ReadTextLines(const std::string& path, int max_lines = -1);

// Writes the lines, each ended with CR LF, replacing the file whole: written
// beside it, flushed and renamed over it, keeping its permission bits; a
// symbolic link is followed, not replaced. On failure the old file stands.
void WriteTextFile(const std::string& path, const std::vector<std::string>& lines);

// Appends one line ended with CR LF, creating the file when missing.
void AppendLine(const std::string& path, std::string_view line);

// Fixed-length records, numbered from 1. Reading a record that is not
// wholly in the file fails with code 63 (bad record number).
std::string ReadRecord(const std::string& path, int record_length, int record_number);
void WriteRecord(const std::string& path, int record_length, int record_number, std::string_view record);

int64_t FileLength(const std::string& path);

// A file open for reading, closed when it goes out of scope.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  int64_t Length() const { return length_; }
  // Up to n bytes from the 1-based position.
  std::string Read(int64_t position, int64_t n);

 private:
  int fd_ = -1;
  int64_t length_ = 0;
};

}  // namespace platform
