// Files on Linux as a DOS door sees them: case-blind name resolution, DOS
// paths from BBS files, text lines with any line end, and the reading of
// files by name (configuration, screens). The files the door writes are
// kept_file.cpp's. No open takes a lock: the BBS may hold the same drop
// files open.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/ascii_case.h"
#include "platform/failure.h"
#include "platform/linux/file_io.h"

namespace platform {

namespace file_io {

namespace {

constexpr char kCtrlZ = 26;

// Bounds on a text file, far beyond any configuration or drop file a BBS
// writes, so that an endless or huge file (a link to /dev/zero, a runaway
// log) costs the door a little memory instead of all of it.
constexpr size_t kMaxTextLine = 4096;
constexpr int64_t kMaxTextBytes = int64_t{1} << 20;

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

}  // namespace

Fd::~Fd() {
  if (fd >= 0) close(fd);
}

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

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): offset, then length, as pread has them
std::string ReadAt(int fd, int64_t offset, int64_t n, const std::string& path) {
  std::string out;
  ReadAtInto(fd, offset, n, path, out);
  return out;
}

void ReadAtInto(int fd, int64_t offset, int64_t n, const std::string& path, std::string& out) {
  out.resize(static_cast<size_t>(n));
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
}

std::vector<std::string> ReadLinesOf(int fd, const std::string& path, int max_lines, std::vector<LineEnd>* ends) {
  std::vector<std::string> lines;
  if (ends != nullptr) ends->clear();
  if (max_lines == 0) return lines;
  std::string line;
  bool line_cut = false;  // the rest of an overlong line is skipped
  char previous = 0;      // the CR of a CR LF may lie in the part skipped
  int64_t taken = 0;
  const auto push = [&](LineEnd end) {
    lines.push_back(std::move(line));
    line.clear();
    if (ends != nullptr) ends->push_back(end);
  };
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailFromErrno(errno, path);
    if (n == 0) break;
    for (ssize_t k = 0; k < n; ++k) {
      if (++taken > kMaxTextBytes) Fail(code::kOutOfStringSpace, path, "over 1 MiB, more than a text file holds");
      const char c = buffer[k];
      if (c == kCtrlZ) {
        if (!line.empty()) push(LineEnd::kNone);
        return lines;
      }
      if (c != '\n') {
        if (line.size() < kMaxTextLine) {
          line += c;
        } else {
          line_cut = true;
        }
        previous = c;
        continue;
      }
      if (!line.empty() && line.back() == '\r' && !line_cut) line.pop_back();
      line_cut = false;
      push(previous == '\r' ? LineEnd::kCrLf : LineEnd::kLf);
      previous = c;
      if (max_lines > 0 && static_cast<int>(lines.size()) == max_lines) return lines;
    }
  }
  if (!line.empty()) push(LineEnd::kNone);
  return lines;
}

std::string NotARegularFile(unsigned mode) {
  const char* what = "not a regular file";
  if (S_ISDIR(mode)) what = "a directory";
  if (S_ISFIFO(mode)) what = "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) what = "a device";
  if (S_ISSOCK(mode)) what = "a socket";
  if (S_ISLNK(mode)) what = "a symbolic link";
  const std::string text = what;
  return text.starts_with("not ") ? text : text + ", not a regular file";
}

void FailNotARegularFile(unsigned mode, const std::string& subject) {
  Fail(code::kPathFileAccessError, subject, NotARegularFile(mode));
}

std::string LowerCase(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool FindIgnoringCase(int dir_fd, std::string_view name, std::string& found) {
  const int readable = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return false;
  DIR* d = fdopendir(readable);
  if (d == nullptr) {
    close(readable);
    return false;
  }
  bool any = false;
  while (const dirent* entry = readdir(d)) {
    if (!SameIgnoringCase(entry->d_name, name)) continue;
    if (!any || std::strcmp(entry->d_name, found.c_str()) < 0) found = entry->d_name;
    any = true;
  }
  closedir(d);
  return any;
}

}  // namespace file_io

namespace {

using file_io::Fd;

bool PathNameExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool FindIgnoringCase(const std::string& dir, std::string_view name, std::string& found) {
  Fd d(open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return d.fd >= 0 && file_io::FindIgnoringCase(d.fd, name, found);
}

// Opens a file that must be a regular file. Anything else is refused,
// named as what it is, before it is opened (opening a device can act on
// it, and a FIFO holds the open until a writer comes), and checked again
// once open, so a file swapped in between is refused too. Never blocks,
// never takes a controlling terminal. Failures name the file as `named`
// (the path when empty), and where it was found.
int OpenRegular(const std::string& path, const std::string& named) {
  const std::string resolved = ResolvePath(path);
  const std::string& as_named = named.empty() ? path : named;
  struct stat st;
  if (stat(resolved.c_str(), &st) != 0) {
    const int err = errno;
    struct stat link;
    // A name that is there (a dangling or looping link) was found.
    FailFromErrno(err, NamedAsFound(as_named, lstat(resolved.c_str(), &link) == 0 ? resolved : ""));
  }
  const std::string subject = NamedAsFound(as_named, resolved);
  if (!S_ISREG(st.st_mode)) file_io::FailNotARegularFile(st.st_mode, subject);
  int fd;
  do {
    fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) FailFromErrno(errno, subject);
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    FailFromErrno(err, subject);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    file_io::FailNotARegularFile(st.st_mode, subject);
  }
  return fd;
}

bool SameIgnoringCaseOnly(const std::string& a, const std::string& b) {
  return a.size() == b.size() && file_io::LowerCase(a) == file_io::LowerCase(b);
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  if (path.empty() || PathNameExists(path)) return path;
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
    if (name == "." || name == ".." || PathNameExists(candidate)) {
      out = candidate;
    } else if (const std::string lower = out + file_io::LowerCase(name); PathNameExists(lower)) {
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
  const char letter = UpperAscii(path[0]);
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

std::string WorkingDirectory() {
  std::error_code failed;
  const std::string here = std::filesystem::current_path(failed).string();
  return failed || here.empty() ? std::string(".") : here;
}

std::string WhyNotAReadableDirectory(const std::string& path) {
  const std::string resolved = ResolvePath(path.empty() ? "." : path);
  struct stat st;
  if (stat(resolved.c_str(), &st) != 0) return errno == ENOENT ? "does not exist" : std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  if (faccessat(AT_FDCWD, resolved.c_str(), R_OK | X_OK, AT_EACCESS) != 0) {
    return std::string("cannot be read: ") + std::strerror(errno);
  }
  return {};
}

bool NameExists(const std::string& path) { return !path.empty() && PathNameExists(ResolvePath(path)); }

bool FileExists(const std::string& path) { return InputFile::IfReadable(path) != nullptr; }

std::string NamedAsFound(const std::string& named, const std::string& found) {
  if (found.empty() || found == named || !SameIgnoringCaseOnly(found, named)) return named;
  const size_t slash = found.rfind('/');
  const bool same_directory = slash == std::string::npos || found.compare(0, slash, named, 0, slash) == 0;
  return named + " (found as " + (same_directory ? found.substr(slash + 1) : found) + ")";
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::error_code failed;
  const std::string here = std::filesystem::current_path(failed).string();
  if (failed || here.empty()) return path;
  return here + (here.back() == '/' ? "" : "/") + path;
}

std::vector<std::string> ReadTextLines(const std::string& path, int max_lines, const std::string& named) {
  Fd file(OpenRegular(path, named));
  const std::string resolved = ResolvePath(path);
  return file_io::ReadLinesOf(file.fd, NamedAsFound(named.empty() ? path : named, resolved), max_lines);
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
  lines = file_io::ReadLinesOf(fd, resolved, max_lines);
  return true;
}

std::string ReadRecord(const std::string& path, int record_length, int record_number) {
  if (record_length < 1) Fail(code::kIllegalFunctionCall);
  if (record_number < 1) Fail(code::kBadRecordNumber, path, "record " + std::to_string(record_number));
  Fd file(OpenRegular(path, {}));
  const int64_t offset = static_cast<int64_t>(record_number - 1) * record_length;
  std::string record = file_io::ReadAt(file.fd, offset, record_length, path);
  if (static_cast<int64_t>(record.size()) != record_length) {
    Fail(code::kBadRecordNumber, path, "record " + std::to_string(record_number) + " is not wholly in the file");
  }
  return record;
}

int64_t FileLength(const std::string& path) {
  struct stat st;
  if (stat(ResolvePath(path).c_str(), &st) != 0) FailFromErrno(errno, path);
  return static_cast<int64_t>(st.st_size);
}

InputFile::InputFile(const std::string& path) : path_(path) {
  Fd file(OpenRegular(path, {}));
  struct stat st;
  if (fstat(file.fd, &st) != 0) FailFromErrno(errno, path);
  length_ = static_cast<int64_t>(st.st_size);
  fd_ = file.fd;
  file.fd = -1;
}

std::unique_ptr<InputFile> InputFile::IfReadable(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  struct stat st;
  // Only a regular file is opened: opening a device or a FIFO can do things.
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<InputFile>(new InputFile(path, fd, static_cast<int64_t>(st.st_size)));
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

std::string InputFile::Read(int64_t position, int64_t n) {
  std::string out;
  ReadInto(position, n, out);
  return out;
}

void InputFile::ReadInto(int64_t position, int64_t n, std::string& out) {
  if (position < 1) Fail(code::kBadRecordNumber, path_, "position " + std::to_string(position));
  out.clear();
  if (n <= 0 || position > length_) return;
  // Bounded by the length at open, so a large n allocates no more than the file holds.
  const int64_t room = length_ - (position - 1);
  file_io::ReadAtInto(fd_, position - 1, n < room ? n : room, path_, out);
}

}  // namespace platform
