// Files on Linux as a DOS door sees them: case-blind name resolution, DOS
// paths from BBS files, text lines with any line end, whole-file rewrites
// through a temporary and a rename, and fixed-length records in place. No
// open takes a lock: the BBS may hold the same drop files open.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"

namespace platform {

namespace {

constexpr char kCtrlZ = 26;
constexpr int kMaxLinkHops = 40;  // as the kernel's own ELOOP limit

// Bounds on a text file, far beyond any configuration or drop file a BBS
// writes, so that an endless or huge file (a link to /dev/zero, a runaway
// log) costs the door a little memory instead of all of it.
constexpr size_t kMaxTextLine = 4096;
constexpr int64_t kMaxTextBytes = int64_t{1} << 20;

// What a rewrite's temporary file is called beside its target: ".NAME." then
// the writer's pid, a serial number and ".tmp".
constexpr const char* kTempSuffix = ".tmp";

bool NameExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string LowerCase(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool SameIgnoringCase(const char* a, std::string_view b) {
  size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return a[i] == '\0' && i == b.size();
}

// The entry of `dir` whose name equals `name` ignoring ASCII case; the
// smallest such name when there are several, so the choice is stable.
bool FindIgnoringCase(const std::string& dir, std::string_view name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (const dirent* entry = readdir(d)) {
    if (!SameIgnoringCase(entry->d_name, name)) continue;
    if (!any || std::strcmp(entry->d_name, found.c_str()) < 0) found = entry->d_name;
    any = true;
  }
  closedir(d);
  return any;
}

// An fd closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Opens a file that must be a regular file. Anything else is refused with
// `refused` before it is opened (opening a device can act on it, and a FIFO
// holds the open until a writer comes), and checked again once open, so a
// file swapped in between is refused too. Never blocks, never takes a
// controlling terminal.
int OpenRegular(const std::string& path, int flags, int16_t refused, mode_t mode = 0) {
  const std::string resolved = ResolvePath(path);
  struct stat st;
  const bool exists = stat(resolved.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) Fail(refused, resolved);
  if (!exists && (flags & O_CREAT) == 0) FailFromErrno(errno, resolved);
  int fd;
  do {
    fd = open(resolved.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) FailFromErrno(errno, resolved);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Fail(refused, resolved);
  }
  return fd;
}

// Writes all of `bytes`; false with errno set when the system refuses.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write that takes nothing would loop for ever; the disk is full.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads up to n bytes from offset; fewer at the end of the file.
std::string ReadAt(int fd, int64_t offset, int64_t n, const std::string& path) {
  std::string out(static_cast<size_t>(n), '\0');
  size_t got = 0;
  while (got < out.size()) {
    const off_t at = static_cast<off_t>(offset + static_cast<int64_t>(got));
    ssize_t r = pread(fd, out.data() + got, out.size() - got, at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) FailFromErrno(errno, path);
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a write lands on: symbolic links followed to their final target,
// which need not exist yet.
std::string FollowLinks(std::string path) {
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (hop == kMaxLinkHops) FailFromErrno(ELOOP, path);
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) FailFromErrno(errno, path);
    target.resize(static_cast<size_t>(n));
    path = target.front() == '/' ? target : DirectoryOf(path) + "/" + target;
  }
}

// The hidden file a rewrite goes to, removed unless it was renamed into place.
struct TempFile {
  std::string path;
  int fd = -1;
  bool placed = false;
  ~TempFile() {
    if (fd >= 0) close(fd);
    if (!placed && !path.empty()) unlink(path.c_str());
  }
};

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when `name` is what a rewrite of `base` calls its temporary file.
bool IsTempNameOf(const std::string& name, const std::string& base) {
  const std::string head = "." + base + ".";
  const std::string tail = kTempSuffix;
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  const size_t dot = middle.find('.');
  if (dot == 0 || dot == std::string::npos || dot + 1 == middle.size()) return false;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i != dot && (middle[i] < '0' || middle[i] > '9')) return false;
  }
  return true;
}

// The open file is still the one the name points to.
bool StillNamed(int fd, const std::string& name) {
  struct stat open_file, named;
  return fstat(fd, &open_file) == 0 && lstat(name.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

// The temporary is locked from its creation to its rename: a writer that is
// killed loses the lock with its life, which is how the next start-up knows
// the file is stale (a pid says nothing: ids are reused, and another user's
// process cannot be asked).
void CreateBeside(const std::string& target, TempFile& temp) {
  static std::atomic<unsigned> serial{0};
  const std::string dir = DirectoryOf(target);
  const std::string base = BaseName(target);
  for (;;) {
    std::string name =
        dir + "/." + base + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + kTempSuffix;
    // 0666 so a new file gets what the umask allows, as any created file does.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST && errno != EINTR) FailFromErrno(errno, name);
      continue;
    }
    // A clean-up that found the file in the instant before the lock may
    // have removed it: then take another name.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, name)) {
      temp.path = name;
      temp.fd = fd;
      return;
    }
    close(fd);
  }
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  if (path.empty() || NameExists(path)) return path;
  // Each component is replaced in place, so the separators stay as given.
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      out += '/';
      ++i;
      continue;
    }
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string_view name(path.data() + i, end - i);
    std::string candidate = out + std::string(name);
    std::string found;
    if (name == "." || name == ".." || NameExists(candidate)) {
      out = candidate;
    } else if (const std::string lower = out + LowerCase(name); NameExists(lower)) {
      // The usual Linux spelling, found without reading the directory (a
      // directory such as /tmp may hold thousands of names).
      out = lower;
    } else if (FindIgnoringCase(out, name, found)) {
      out += found;
    } else {
      // Nothing below a missing name can exist: the rest stays as given.
      return out + path.substr(i);
    }
    i = end;
  }
  return out;
}

std::string LocalPathFromDos(const std::string& dos_path) {
  std::string path = dos_path;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const bool has_drive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!has_drive) return path;
  char letter = path[0];
  if (letter >= 'a') letter = static_cast<char>(letter - 'a' + 'A');
  const std::string variable = std::string("HINGEWORK_DRIVE_") + letter;
  const char* folder = std::getenv(variable.c_str());
  std::string root = folder != nullptr && folder[0] != '\0' ? folder : "/";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string rest = path.substr(2);
  // "C:NAME" is taken from the drive's root: a door has no per-drive cwd.
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  if (rest.empty()) return root;
  return root == "/" ? "/" + rest : root + "/" + rest;
}

bool FileExists(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  struct stat st;
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return ok;
}

namespace {

// The lines of an open file, under the text rules.
std::vector<std::string> ReadLinesOf(Fd& file, const std::string& path, int max_lines) {
  std::vector<std::string> lines;
  if (max_lines == 0) return lines;
  std::string line;
  bool line_cut = false;  // the rest of an overlong line is skipped
  int64_t taken = 0;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailFromErrno(errno, path);
    if (n == 0) break;
    for (ssize_t k = 0; k < n; ++k) {
      if (++taken > kMaxTextBytes) Fail(code::kOutOfStringSpace, ResolvePath(path) + " (over 1 MiB)");
      const char c = buffer[k];
      if (c == kCtrlZ) {
        if (!line.empty()) lines.push_back(line);
        return lines;
      }
      if (c != '\n') {
        if (line.size() < kMaxTextLine) {
          line += c;
        } else {
          line_cut = true;
        }
        continue;
      }
      if (!line.empty() && line.back() == '\r' && !line_cut) line.pop_back();
      line_cut = false;
      lines.push_back(std::move(line));
      line.clear();
      if (max_lines > 0 && static_cast<int>(lines.size()) == max_lines) return lines;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> ReadTextLines(const std::string& path, int max_lines) {
  Fd file(OpenRegular(path, O_RDONLY, code::kFileNotFound));
  return ReadLinesOf(file, path, max_lines);
}

bool TryReadTextLines(const std::string& path, int max_lines, std::vector<std::string>& lines) {
  const std::string resolved = ResolvePath(path);
  struct stat st;
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int fd;
  do {
    fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  Fd file(fd);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  lines = ReadLinesOf(file, path, max_lines);
  return true;
}

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines) {
  const std::string target = FollowLinks(ResolvePath(path));
  // Only a regular file is replaced: a link to a device, a FIFO or a
  // directory is a failed write-back, and stays what it was.
  struct stat existing;
  if (lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) Fail(code::kPathFileAccessError, target);
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }

  TempFile temp;
  CreateBeside(target, temp);
  struct stat old;
  if (stat(target.c_str(), &old) == 0) {
    // Owner first: a change of owner clears set-id bits the chmod restores.
    // Only root may give a file away; anyone else keeps the new file as theirs.
    [[maybe_unused]] int ignored = fchown(temp.fd, old.st_uid, old.st_gid);
    if (fchmod(temp.fd, old.st_mode & 07777) != 0) FailFromErrno(errno, target);
  }
  if (!WriteAll(temp.fd, text)) FailFromErrno(errno, target);
  if (fsync(temp.fd) != 0) FailFromErrno(errno, target);
  // A network file system may report a failed write only at close, so the
  // file is closed before the rename; a second descriptor of it keeps the
  // lock until then, so no clean-up takes it for stale.
  Fd keeps_lock(dup(temp.fd));
  if (keeps_lock.fd < 0) FailFromErrno(errno, target);
  const int fd = temp.fd;
  temp.fd = -1;
  if (close(fd) != 0) FailFromErrno(errno, target);
  if (rename(temp.path.c_str(), target.c_str()) != 0) FailFromErrno(errno, target);
  temp.placed = true;

  // Makes the rename itself survive a crash; the file is whole either way.
  int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

void AppendLine(const std::string& path, std::string_view line) {
  Fd file(OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, code::kPathFileAccessError, 0666));
  std::string text(line);
  text += "\r\n";
  if (!WriteAll(file.fd, text)) FailFromErrno(errno, path);
}

void RemoveStaleRewrites(const std::string& path) {
  std::string target;
  try {
    target = FollowLinks(ResolvePath(path));
  } catch (const DoorError&) {
    return;  // a link loop: the write-back will say so
  }
  const std::string dir = DirectoryOf(target);
  const std::string base = BaseName(target);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = readdir(d)) {
    if (!IsTempNameOf(entry->d_name, base)) continue;
    const std::string name = dir + "/" + entry->d_name;
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st;
    // Locked by nobody: its writer is gone. Removed while the lock is held,
    // and only while the name is still this file.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, name)) {
      unlink(name.c_str());
    }
    close(fd);
  }
  closedir(d);
}

std::string ReadRecord(const std::string& path, int record_length, int record_number) {
  if (record_length < 1) Fail(code::kIllegalFunctionCall);
  if (record_number < 1) Fail(code::kBadRecordNumber);
  Fd file(OpenRegular(path, O_RDONLY, code::kFileNotFound));
  const int64_t offset = static_cast<int64_t>(record_number - 1) * record_length;
  std::string record = ReadAt(file.fd, offset, record_length, path);
  if (static_cast<int64_t>(record.size()) != record_length) Fail(code::kBadRecordNumber);
  return record;
}

void WriteRecord(const std::string& path, int record_length, int record_number, std::string_view record) {
  if (record_length < 1) Fail(code::kIllegalFunctionCall);
  if (record_number < 1) Fail(code::kBadRecordNumber);
  Fd file(OpenRegular(path, O_WRONLY, code::kPathFileAccessError));
  std::string bytes(record.substr(0, static_cast<size_t>(record_length)));
  bytes.resize(static_cast<size_t>(record_length), ' ');
  const int64_t offset = static_cast<int64_t>(record_number - 1) * record_length;
  size_t done = 0;
  while (done < bytes.size()) {
    const off_t at = static_cast<off_t>(offset + static_cast<int64_t>(done));
    ssize_t n = pwrite(file.fd, bytes.data() + done, bytes.size() - done, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailFromErrno(errno, path);
    if (n == 0) Fail(code::kDiskFull, path);
    done += static_cast<size_t>(n);
  }
}

int64_t FileLength(const std::string& path) {
  struct stat st;
  if (stat(ResolvePath(path).c_str(), &st) != 0) FailFromErrno(errno, path);
  return static_cast<int64_t>(st.st_size);
}

InputFile::InputFile(const std::string& path) : path_(path) {
  Fd file(OpenRegular(path, O_RDONLY, code::kFileNotFound));
  struct stat st;
  if (fstat(file.fd, &st) != 0) FailFromErrno(errno, path);
  length_ = static_cast<int64_t>(st.st_size);
  fd_ = file.fd;
  file.fd = -1;
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

std::string InputFile::Read(int64_t position, int64_t n) {
  if (position < 1) Fail(code::kBadRecordNumber);
  if (n <= 0 || position > length_) return std::string();
  // Bounded by the length at open, so a large n allocates no more than the file holds.
  const int64_t room = length_ - (position - 1);
  return ReadAt(fd_, position - 1, n < room ? n : room, path_);
}

}  // namespace platform
