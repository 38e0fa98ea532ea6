// Files, as a DOS door sees them. Names are matched as DOS matches them: a
// path that does not exist as written is resolved one component at a time
// ignoring case (the exact name wins where both exist). Text lines end at
// CR LF, a lone LF, or the end of the file, and a Ctrl-Z ends a text file.
// Text files are written with CR LF and replace the old file whole. Every
// failure throws a DoorError (failure.h) naming the file. No open takes a
// lock on a BBS's file: the BBS may hold the same files open.
//
// Only regular files are read or written: a device, a FIFO or a directory
// under a file's name is refused before it is opened (as a missing file
// where the door reads, as a failed write where it writes back), so no name
// can make the door act on a device or wait for ever in an open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The path as it exists on disk, matched one component at a time ignoring
// ASCII case where the exact name does not exist (relative paths from the
// current directory): the name in lower case if that exists, else the
// smallest of the names that match. A component that matches nothing is kept as given, with
// the rest after it, so a new file is created as named. Never fails.
std::string ResolvePath(const std::string& path);

// A DOS path inside a BBS file: backslashes are separators, and a drive
// letter X: stands for $HINGEWORK_DRIVE_X, or for / without it.
std::string LocalPathFromDos(const std::string& dos_path);

// True when a regular file of that name can be opened for reading; never
// fails.
bool FileExists(const std::string& path);

// Up to max_lines lines (all when max_lines < 0), line ends removed. A
// missing file fails with code 53. A line is cut at 4 KiB, and a file that
// would need more than 1 MiB read fails with code 14.
std::vector<std::string> ReadTextLines(const std::string& path, int max_lines = -1);
// The same for a file that may not be there: false, and nothing read, when
// it is not a regular file that can be opened for reading (FileExists).
bool TryReadTextLines(const std::string& path, int max_lines, std::vector<std::string>& lines);

// Writes the lines, each ended with CR LF, replacing the file whole: written
// beside it, flushed, synced and renamed over it, keeping its permission bits
// (a new file gets what the umask allows); a symbolic link is followed, not
// replaced; a target that is not a regular file fails with code 75. On
// failure the old file stands and no temporary is left; a full disk or a
// file-size limit fails with code 61. The temporary is locked while it is
// written, so a writer killed half-way leaves a file that can be told stale.
void WriteTextFile(const std::string& path, const std::vector<std::string>& lines);

// Removes what killed writers left of rewrites of this file (the locked
// temporaries nobody holds any more). Never fails.
void RemoveStaleRewrites(const std::string& path);

// Appends one line ended with CR LF, creating the file when missing.
void AppendLine(const std::string& path, std::string_view line);

// Fixed-length records, numbered from 1, at offset (n - 1) * length, read and
// written in place. A record number below 1, or reading a record that is not
// wholly in the file, fails with code 63 (bad record number); a missing file
// with 53 (a write does not create the file). A written record is cut or
// blank-filled to the record length; writing past the end extends the file.
// A record length below 1 fails with code 5. Writing onto a name that is not
// a regular file fails with code 75 and writes nothing.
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
  // Up to n bytes from the 1-based position: fewer at the end of the file,
  // none past it. A position below 1 fails with code 63.
  std::string Read(int64_t position, int64_t n);

 private:
  std::string path_;
  int fd_ = -1;
  int64_t length_ = 0;
};

}  // namespace platform
