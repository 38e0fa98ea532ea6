// Files on Linux as a DOS door sees them: case-blind name resolution, DOS
// paths from BBS files, text lines with any line end, whole-file rewrites
// through a temporary and a rename, and fixed-length records in place. No
// open takes a lock: the BBS may hold the same drop files open.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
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

bool NameExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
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

int OpenOrFail(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(ResolvePath(path).c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) FailFromErrno(errno);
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
std::string ReadAt(int fd, int64_t offset, int64_t n) {
  std::string out(static_cast<size_t>(n), '\0');
  size_t got = 0;
  while (got < out.size()) {
    const off_t at = static_cast<off_t>(offset + static_cast<int64_t>(got));
    ssize_t r = pread(fd, out.data() + got, out.size() - got, at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) FailFromErrno(errno);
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
    if (hop == kMaxLinkHops) FailFromErrno(ELOOP);
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) FailFromErrno(errno);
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

void CreateBeside(const std::string& target, TempFile& temp) {
  static std::atomic<unsigned> serial{0};
  const std::string dir = DirectoryOf(target);
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (;;) {
    std::string name =
        dir + "/." + base + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + ".tmp";
    // 0666 so a new file gets what the umask allows, as any created file does.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp.path = name;
      temp.fd = fd;
      return;
    }
    if (errno != EEXIST && errno != EINTR) FailFromErrno(errno);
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
  const bool has_drive = path.size() >= 2 && path[1] == ':' &&
                         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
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
  int fd = open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return ok;
}

std::vector<std::string> ReadTextLines(const std::string& path, int max_lines) {
  Fd file(OpenOrFail(path, O_RDONLY));
  std::vector<std::string> lines;
  if (max_lines == 0) return lines;
  std::string line;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailFromErrno(errno);
    if (n == 0) break;
    for (ssize_t k = 0; k < n; ++k) {
      const char c = buffer[k];
      if (c == kCtrlZ) {
        if (!line.empty()) lines.push_back(line);
        return lines;
      }
      if (c != '\n') {
        line += c;
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
      if (max_lines > 0 && static_cast<int>(lines.size()) == max_lines) return lines;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines) {
  const std::string target = FollowLinks(ResolvePath(path));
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
    if (fchmod(temp.fd, old.st_mode & 07777) != 0) FailFromErrno(errno);
  }
  if (!WriteAll(temp.fd, text)) FailFromErrno(errno);
  if (fsync(temp.fd) != 0) FailFromErrno(errno);
  const int fd = temp.fd;
  temp.fd = -1;
  // A network file system may report a failed write only at close.
  if (close(fd) != 0) FailFromErrno(errno);
  if (rename(temp.path.c_str(), target.c_str()) != 0) FailFromErrno(errno);
  temp.placed = true;

  // Makes the rename itself survive a crash; the file is whole either way.
  int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

void AppendLine(const std::string& path, std::string_view line) {
  Fd file(OpenOrFail(path, O_WRONLY | O_APPEND | O_CREAT, 0666));
  std::string text(line);
  text += "\r\n";
  if (!WriteAll(file.fd, text)) FailFromErrno(errno);
}

std::string ReadRecord(const std::string& path, int record_length, int record_number) {
  if (record_length < 1) Fail(code::kIllegalFunctionCall);
  if (record_number < 1) Fail(code::kBadRecordNumber);
  Fd file(OpenOrFail(path, O_RDONLY));
  const int64_t offset = static_cast<int64_t>(record_number - 1) * record_length;
  std::string record = ReadAt(file.fd, offset, record_length);
  if (static_cast<int64_t>(record.size()) != record_length) Fail(code::kBadRecordNumber);
  return record;
}

void WriteRecord(const std::string& path, int record_length, int record_number, std::string_view record) {
  if (record_length < 1) Fail(code::kIllegalFunctionCall);
  if (record_number < 1) Fail(code::kBadRecordNumber);
  Fd file(OpenOrFail(path, O_WRONLY));
  std::string bytes(record.substr(0, static_cast<size_t>(record_length)));
  bytes.resize(static_cast<size_t>(record_length), ' ');
  const int64_t offset = static_cast<int64_t>(record_number - 1) * record_length;
  size_t done = 0;
  while (done < bytes.size()) {
    const off_t at = static_cast<off_t>(offset + static_cast<int64_t>(done));
    ssize_t n = pwrite(file.fd, bytes.data() + done, bytes.size() - done, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailFromErrno(errno);
    if (n == 0) Fail(code::kDiskFull);
    done += static_cast<size_t>(n);
  }
}

int64_t FileLength(const std::string& path) {
  struct stat st;
  if (stat(ResolvePath(path).c_str(), &st) != 0) FailFromErrno(errno);
  return static_cast<int64_t>(st.st_size);
}

InputFile::InputFile(const std::string& path) {
  Fd file(OpenOrFail(path, O_RDONLY));
  struct stat st;
  if (fstat(file.fd, &st) != 0) FailFromErrno(errno);
  if (S_ISDIR(st.st_mode)) FailFromErrno(EISDIR);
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
  return ReadAt(fd_, position - 1, n < room ? n : room);
}

}  // namespace platform
