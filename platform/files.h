// Files, as a DOS door sees them. Names are matched as DOS matches them: a
// path that does not exist as written is resolved one component at a time
// ignoring case (the exact name wins where both exist). Text lines end at
// CR LF, a lone LF, or the end of the file, and a Ctrl-Z ends a text file.
// Text files are written with CR LF and replace the old file whole. Every
// failure throws a DoorError (failure.h) naming the file. No open takes a
// lock on a BBS's file: the BBS may hold the same files open.
//
// Only regular files are read or written: a device, a FIFO or a directory
// under a file's name is refused before it is opened, named as what it is
// (code 75, "a FIFO, not a regular file"), so no name can make the door act
// on a device or wait for ever in an open.
//
// A failure names the file as the caller of these functions named it (for
// the door: as the sysop wrote it), and where it was found when that was
// under another case: "DOOR.SYS (found as door.sys)".
//
// The files the door writes (the drop file, the BBS's files beside it, the
// error log) are KeptFiles: their name is resolved once, and no later write
// looks through a name again, so nobody who can make names in a shared
// directory can point the door's writes at another file.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace platform {

// How a line of a text file ended: CR LF, a lone LF, or nothing (the last
// line of a file without a final line end, or the line a Ctrl-Z ends).
enum class LineEnd : uint8_t { kCrLf, kLf, kNone };

// A text file's lines, ends removed, and the end each had, so that a writer
// can give every line back with the end it came with.
struct TextLines {
  std::vector<std::string> lines;
  std::vector<LineEnd> ends;  // one for each line
};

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
// True when there is anything at all by that name (a file the door may not
// read, a FIFO, a dangling link), matched ignoring case; never fails.
bool NameExists(const std::string& path);

// A path for messages: `named`, and where it was found when that is the
// same path under another case ("/bbs/DOOR.SYS (found as door.sys)", the
// whole path when a directory differs too); `named` alone when `found` is
// empty (not found) or no case variant of it.
std::string NamedAsFound(const std::string& named, const std::string& found);

// The path from the root, for saying where the door tried; as given when the
// working directory cannot be told.
std::string AbsolutePath(const std::string& path);

// The current directory, for messages; "." when it cannot be told.
std::string WorkingDirectory();

// Why the door cannot list and read the directory at that path (resolved as
// ResolvePath does): "does not exist", "is not a directory", or the
// kernel's reason; empty when it can. Asked of the kernel with the door's
// effective ids (faccessat), nothing opened.
std::string WhyNotAReadableDirectory(const std::string& path);

// Up to max_lines lines (all when max_lines < 0), line ends removed. A
// missing file fails with code 53. A line is cut at 4 KiB, and a file that
// would need more than 1 MiB read fails with code 14. A failure names the
// file as `named` (the path when empty).
std::vector<std::string> ReadTextLines(const std::string& path, int max_lines = -1, const std::string& named = {});
// The same for a file that may not be there: false, and nothing read, when
// it is not a regular file that can be opened for reading (FileExists).
bool TryReadTextLines(const std::string& path, int max_lines, std::vector<std::string>& lines);

// Fixed-length records, numbered from 1, at offset (n - 1) * length. A
// record number below 1, or reading a record that is not wholly in the
// file, fails with code 63 (bad record number); a missing file with 53. A
// record length below 1 fails with code 5.
std::string ReadRecord(const std::string& path, int record_length, int record_number);

int64_t FileLength(const std::string& path);

// A file open for reading, closed when it goes out of scope.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  // The file open when it is a regular file that opens for reading (what
  // FileExists tests), else null: one open where a test and an open took two.
  static std::unique_ptr<InputFile> IfReadable(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  int64_t Length() const { return length_; }
  // Up to n bytes from the 1-based position: fewer at the end of the file,
  // none past it. A position below 1 fails with code 63.
  std::string Read(int64_t position, int64_t n);
  // The same into `out`, whose memory serves again.
  void ReadInto(int64_t position, int64_t n, std::string& out);

 private:
  InputFile(std::string path, int fd, int64_t length) : path_(std::move(path)), fd_(fd), length_(length) {}
  std::string path_;
  int fd_ = -1;
  int64_t length_ = 0;
};

// A file the door reads and writes back, or appends to. Its name is
// resolved once, when the KeptFile is made: case-blind as ResolvePath, and
// a symbolic link on the way (the file's own name or any directory's) is
// followed only when it belongs to the door's own user or to the owner of
// the directory that holds it; any other link fails the making with code 75
// ("a link another user owns"), which is how a hostile link is refused
// before anything is read. The file's directory stays open and its final
// name is kept, so no later operation resolves a name again.
//
// Each read remembers which file it read (device and inode). A write never
// follows a link: the name is checked within the kept directory and must
// still be that file, a regular one; a file replaced or removed since it was
// read fails with code 75 ("replaced since it was read", "removed since it
// was read") and is not written.
class KeptFile {
 public:
  KeptFile() = default;  // names nothing: reads find no file, writes fail
  // `named` is the path as the sysop wrote it, for messages (the path when
  // empty).
  explicit KeptFile(const std::string& path, const std::string& named = {});
  ~KeptFile();
  KeptFile(KeptFile&& other) noexcept;
  KeptFile& operator=(KeptFile&& other) noexcept;
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  // The path as resolved.
  const std::string& Path() const { return path_; }
  // The file as failures name it: as named, and where it was found when
  // that was under another case.
  const std::string& Named() const { return named_; }
  // Why the last read found no file to read, as the failure a read that
  // must succeed throws: missing (53), not a regular file (75), refused
  // (70) and so on, at the current site.
  DoorError ReadFailure() const;

  // The reads of the functions above of the same names.
  bool Exists();
  bool TryReadLines(int max_lines, std::vector<std::string>& lines);
  bool TryReadLines(int max_lines, TextLines& lines);
  std::vector<std::string> ReadLines(int max_lines = -1);
  std::string ReadRecord(int record_length, int record_number);
  int64_t Length();

  // Fails as a write would when the name is no longer the file read.
  void CheckStillTheFileRead() const;

  // Writes the lines, each ended with CR LF, replacing the file whole:
  // written to a temporary in the kept directory, flushed, synced and
  // renamed over the name, keeping the file's owner (where the door may
  // give it) and permission bits (a new file gets what the umask allows).
  // A name that is not a regular file fails with code 75. On failure the
  // old file stands and no temporary is left; a full disk or a file-size
  // limit fails with code 61. The temporary is locked while it is written,
  // so a writer killed half-way leaves a file that can be told stale.
  void Rewrite(const std::vector<std::string>& lines);
  // The same, each line ended as `ends` says (CR LF past its end).
  void Rewrite(const TextLines& lines);

  // Writes a record in place, cut or blank-filled to the record length;
  // writing past the end extends the file. A missing file fails with 53 (a
  // write does not create the file), one that is not a regular file with 75.
  void WriteRecord(int record_length, int record_number, std::string_view record);

  // Appends one line ended with CR LF, creating the file when missing.
  void Append(std::string_view line);
  // Why Append would fail, told without creating or opening anything: the
  // name must be a regular file the door may write, or missing from a
  // directory in which it may create one (faccessat with the door's
  // effective ids). Empty when it would not fail for those reasons.
  std::string WhyAppendWouldFail() const;

  // Removes what killed writers left of rewrites of this file (the locked
  // temporaries nobody holds any more). Never fails.
  void RemoveStaleRewrites();

 private:
  int OpenToRead();
  void Remember(uint64_t device, uint64_t inode);

  [[noreturn]] void FailToRead() const;

  int dir_fd_ = -1;         // the directory the name is in; -1 when it is missing
  int dir_errno_ = ENOENT;  // why dir_fd_ is -1
  std::string name_;        // the name within it
  std::string path_;
  std::string named_;
  int unread_errno_ = ENOENT;  // why OpenToRead last found nothing
  unsigned unread_mode_ = 0;   // what it found instead of a regular file
  bool known_ = false;         // a read (or a rewrite) remembered the file below
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
};

// A KeptFile of the path, for one operation.
void WriteTextFile(const std::string& path, const std::vector<std::string>& lines);
void WriteRecord(const std::string& path, int record_length, int record_number, std::string_view record);
void AppendLine(const std::string& path, std::string_view line);
void RemoveStaleRewrites(const std::string& path);

}  // namespace platform
