// The files the door writes: a name resolved once, walking the path one
// component at a time from a directory descriptor so that each link on the
// way is judged by who owns it; the final directory kept open; every read
// remembering the file it read and every write checking, within that
// directory and without following links, that the name is still that file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/linux/file_io.h"

namespace platform {

namespace {

using file_io::Fd;

constexpr int kMaxLinkHops = 40;  // as the kernel's own ELOOP limit

// What a rewrite's temporary file is called beside its target: ".NAME." then
// the writer's pid, a serial number and ".tmp".
constexpr const char* kTempSuffix = ".tmp";

bool Lstat(int dir, const std::string& name, struct stat& st) {
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The entry of `dir` that `name` means: the name as written, else in lower
// case, else the smallest case-blind match; as written when none matches.
std::string MatchName(int dir, const std::string& name) {
  struct stat st;
  if (name == "." || name == ".." || Lstat(dir, name, st)) return name;
  const std::string lower = file_io::LowerCase(name);
  if (Lstat(dir, lower, st)) return lower;
  std::string found;
  return file_io::FindIgnoringCase(dir, name, found) ? found : name;
}

// The kernel's rule for links in shared directories, applied in every
// directory: a link is followed when the door's own user made it, or the
// directory's owner, who could replace any name in it anyway.
bool TrustedLink(int dir, const struct stat& link) {
  if (link.st_uid == geteuid()) return true;
  struct stat owner;
  return fstat(dir, &owner) == 0 && link.st_uid == owner.st_uid;
}

std::string ReadLink(int dir, const std::string& name, const struct stat& st, const std::string& shown) {
  std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
  const ssize_t n = readlinkat(dir, name.c_str(), target.data(), target.size());
  if (n < 0) FailFromErrno(errno, shown);
  target.resize(static_cast<size_t>(n));
  return target;
}

struct Resolved {
  int dir = -1;            // -1: a directory on the way is missing or cannot be searched
  int dir_errno = ENOENT;  // why, when dir is -1
  std::string name;        // within dir
  std::string path;        // as found, separators as given
};

Resolved Resolve(const std::string& given) {
  Resolved out;
  out.path = given;
  std::string path = given;  // what is left to walk starts at i
  std::string shown;         // the walked part, as text
  Fd dir(open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0 || path.empty()) return out;
  int hops = 0;
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      shown += '/';
      ++i;
      continue;
    }
    size_t end = path.find('/', i);
    const bool last = end == std::string::npos;
    if (last) end = path.size();
    const std::string name = MatchName(dir.fd, path.substr(i, end - i));
    const std::string rest = path.substr(end);
    struct stat st;
    if (!Lstat(dir.fd, name, st)) {
      out.dir_errno = errno;
      out.path = shown + name + rest;
      if (last) {
        out.dir = std::exchange(dir.fd, -1);  // a new file, made as named
        out.name = name;
      }
      return out;
    }
    if (S_ISLNK(st.st_mode)) {
      if (!TrustedLink(dir.fd, st)) Fail(code::kPathFileAccessError, shown + name, "a link another user owns");
      if (++hops > kMaxLinkHops) FailFromErrno(ELOOP, shown + name);
      const std::string target = ReadLink(dir.fd, name, st, shown + name);
      if (!target.empty() && target[0] == '/') {
        Fd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        std::swap(dir.fd, root.fd);
        shown.clear();
      }
      path = target + rest;
      i = 0;
      continue;
    }
    if (last) {
      out.dir = std::exchange(dir.fd, -1);
      out.name = name;
      out.path = shown + name;
      return out;
    }
    Fd next(openat(dir.fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) {
      out.dir_errno = errno;
      out.path = shown + name + rest;
      return out;  // not a directory: nothing below it
    }
    std::swap(dir.fd, next.fd);
    shown += name;
    i = end;
  }
  out.path = shown;  // ends in a separator: a directory, never a file
  return out;
}

// The hidden file a rewrite goes to, removed unless it was renamed into place.
struct TempFile {
  int dir = -1;
  std::string name;
  int fd = -1;
  bool placed = false;
  ~TempFile() {
    if (fd >= 0) close(fd);
    if (!placed && !name.empty()) unlinkat(dir, name.c_str(), 0);
  }
};

// True when `name` is what a rewrite of `base` calls its temporary file.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the name looked at, then the file it may belong to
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

// The open file is still the one the name in `dir` points to.
bool StillNamed(int dir, int fd, const std::string& name) {
  struct stat open_file, named;
  return fstat(fd, &open_file) == 0 && Lstat(dir, name, named) && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

// The temporary is locked from its creation to its rename: a writer that is
// killed loses the lock with its life, which is how the next start-up knows
// the file is stale (a pid says nothing: ids are reused, and another user's
// process cannot be asked).
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the file's own name, then its path
void CreateBeside(int dir, const std::string& base, const std::string& path, TempFile& temp) {
  static std::atomic<unsigned> serial{0};
  for (;;) {
    std::string name = "." + base + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + kTempSuffix;
    // 0666 so a new file gets what the umask allows, as any created file does.
    int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      // The temporary is the door's own business: the sysop hears of the
      // file and its directory.
      if (errno != EEXIST && errno != EINTR) {
        const std::string why = ReasonFromErrno(errno);
        Fail(CodeFromErrno(errno), path, "cannot make a file in its directory" + (why.empty() ? "" : ", " + why));
      }
      continue;
    }
    // A clean-up that found the file in the instant before the lock may
    // have removed it: then take another name.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dir, fd, name)) {
      temp.dir = dir;
      temp.name = name;
      temp.fd = fd;
      return;
    }
    close(fd);
  }
}

}  // namespace

KeptFile::KeptFile(const std::string& path, const std::string& named) {
  Resolved resolved = Resolve(path);
  dir_fd_ = resolved.dir;
  dir_errno_ = resolved.dir_errno;
  name_ = std::move(resolved.name);
  path_ = std::move(resolved.path);
  struct stat st;
  const bool found = dir_fd_ >= 0 && Lstat(dir_fd_, name_, st);
  named_ = NamedAsFound(named.empty() ? path : named, found ? path_ : "");
}

KeptFile::~KeptFile() {
  if (dir_fd_ >= 0) close(dir_fd_);
}

KeptFile::KeptFile(KeptFile&& other) noexcept { *this = std::move(other); }

KeptFile& KeptFile::operator=(KeptFile&& other) noexcept {
  std::swap(dir_fd_, other.dir_fd_);
  std::swap(dir_errno_, other.dir_errno_);
  std::swap(name_, other.name_);
  std::swap(path_, other.path_);
  std::swap(named_, other.named_);
  std::swap(unread_errno_, other.unread_errno_);
  std::swap(unread_mode_, other.unread_mode_);
  std::swap(known_, other.known_);
  std::swap(device_, other.device_);
  std::swap(inode_, other.inode_);
  return *this;
}

// A name that is not a regular file is no file to read; ReadFailure says
// what it is.
int KeptFile::OpenToRead() {
  struct stat st;
  unread_errno_ = ENOENT;
  unread_mode_ = 0;
  if (dir_fd_ < 0) return -1;
  if (!Lstat(dir_fd_, name_, st)) {
    unread_errno_ = errno;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    unread_mode_ = st.st_mode;
    return -1;
  }
  int fd;
  do {
    fd = openat(dir_fd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    unread_errno_ = errno;
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    unread_mode_ = S_ISREG(st.st_mode) ? 0 : st.st_mode;
    close(fd);
    return -1;
  }
  Remember(st.st_dev, st.st_ino);
  return fd;
}

DoorError KeptFile::ReadFailure() const {
  if (unread_mode_ != 0) {
    return {code::kPathFileAccessError, CurrentErrorSite(), named_, file_io::NotARegularFile(unread_mode_)};
  }
  return {CodeFromErrno(unread_errno_), CurrentErrorSite(), named_, ReasonFromErrno(unread_errno_)};
}

void KeptFile::FailToRead() const { throw ReadFailure(); }

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): st_dev, then st_ino, as stat gives them
void KeptFile::Remember(uint64_t device, uint64_t inode) {
  known_ = true;
  device_ = device;
  inode_ = inode;
}

bool KeptFile::Exists() {
  Fd file(OpenToRead());
  return file.fd >= 0;
}

bool KeptFile::TryReadLines(int max_lines, std::vector<std::string>& lines) {
  Fd file(OpenToRead());
  if (file.fd < 0) return false;
  lines = file_io::ReadLinesOf(file.fd, named_, max_lines);
  return true;
}

bool KeptFile::TryReadLines(int max_lines, TextLines& lines) {
  Fd file(OpenToRead());
  if (file.fd < 0) return false;
  lines.lines = file_io::ReadLinesOf(file.fd, named_, max_lines, &lines.ends);
  return true;
}

std::vector<std::string> KeptFile::ReadLines(int max_lines) {
  Fd file(OpenToRead());
  if (file.fd < 0) FailToRead();
  return file_io::ReadLinesOf(file.fd, named_, max_lines);
}

std::string KeptFile::ReadRecord(int record_length, int record_number) {
  if (record_length < 1) Fail(code::kIllegalFunctionCall);
  if (record_number < 1) Fail(code::kBadRecordNumber, named_, "record " + std::to_string(record_number));
  Fd file(OpenToRead());
  if (file.fd < 0) FailToRead();
  const int64_t offset = static_cast<int64_t>(record_number - 1) * record_length;
  std::string record = file_io::ReadAt(file.fd, offset, record_length, named_);
  if (static_cast<int64_t>(record.size()) != record_length) {
    Fail(code::kBadRecordNumber, named_, "record " + std::to_string(record_number) + " is not wholly in the file");
  }
  return record;
}

int64_t KeptFile::Length() {
  Fd file(OpenToRead());
  struct stat st;
  if (file.fd < 0) FailToRead();
  if (fstat(file.fd, &st) != 0) FailFromErrno(errno, named_);
  return static_cast<int64_t>(st.st_size);
}

void KeptFile::CheckStillTheFileRead() const {
  if (!known_) return;
  struct stat st;
  if (dir_fd_ < 0 || !Lstat(dir_fd_, name_, st)) {
    if (dir_fd_ >= 0 && errno != ENOENT) FailFromErrno(errno, named_);
    Fail(code::kPathFileAccessError, named_, "removed since it was read");
  }
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_dev) != device_ ||
      static_cast<uint64_t>(st.st_ino) != inode_) {
    Fail(code::kPathFileAccessError, named_, "replaced since it was read");
  }
}

void KeptFile::Rewrite(const std::vector<std::string>& lines) { Rewrite(TextLines{lines, {}}); }

void KeptFile::Rewrite(const TextLines& lines) {
  if (dir_fd_ < 0) FailFromErrno(ENOENT, named_);
  CheckStillTheFileRead();
  // Only a regular file is replaced: a device, a FIFO, a directory or a link
  // under the name is a failed write-back, and stays what it was.
  struct stat old;
  const bool exists = Lstat(dir_fd_, name_, old);
  if (exists && !S_ISREG(old.st_mode)) file_io::FailNotARegularFile(old.st_mode, named_);
  std::string text;
  for (size_t i = 0; i < lines.lines.size(); ++i) {
    text += lines.lines[i];
    const LineEnd end = i < lines.ends.size() ? lines.ends[i] : LineEnd::kCrLf;
    text += end == LineEnd::kCrLf ? "\r\n" : end == LineEnd::kLf ? "\n" : "";
  }

  TempFile temp;
  CreateBeside(dir_fd_, name_, named_, temp);
  if (exists) {
    // Owner first: a change of owner clears set-id bits the chmod restores.
    // Only root may give a file away; anyone else keeps the new file as theirs.
    [[maybe_unused]] int ignored = fchown(temp.fd, old.st_uid, old.st_gid);
    if (fchmod(temp.fd, old.st_mode & 07777) != 0) FailFromErrno(errno, named_);
  }
  if (!file_io::WriteAll(temp.fd, text)) FailFromErrno(errno, named_);
  if (fsync(temp.fd) != 0) FailFromErrno(errno, named_);
  // A network file system may report a failed write only at close, so the
  // file is closed before the rename; a second descriptor of it keeps the
  // lock until then, so no clean-up takes it for stale.
  Fd keeps_lock(dup(temp.fd));
  if (keeps_lock.fd < 0) FailFromErrno(errno, named_);
  const int fd = std::exchange(temp.fd, -1);
  if (close(fd) != 0) FailFromErrno(errno, named_);
  // Once more just before the rename: the writing took a while.
  CheckStillTheFileRead();
  if (renameat(dir_fd_, temp.name.c_str(), dir_fd_, name_.c_str()) != 0) FailFromErrno(errno, named_);
  temp.placed = true;
  struct stat written;
  if (fstat(keeps_lock.fd, &written) == 0) Remember(written.st_dev, written.st_ino);

  // Makes the rename itself survive a crash; the file is whole either way.
  Fd dir(openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) fsync(dir.fd);
}

void KeptFile::WriteRecord(int record_length, int record_number, std::string_view record) {
  if (record_length < 1) Fail(code::kIllegalFunctionCall);
  if (record_number < 1) Fail(code::kBadRecordNumber, named_, "record " + std::to_string(record_number));
  if (dir_fd_ < 0) FailFromErrno(ENOENT, named_);
  CheckStillTheFileRead();
  struct stat st;
  if (!Lstat(dir_fd_, name_, st)) FailFromErrno(errno, named_);
  if (!S_ISREG(st.st_mode)) file_io::FailNotARegularFile(st.st_mode, named_);
  int fd;
  do {
    fd = openat(dir_fd_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) file_io::FailNotARegularFile(S_IFLNK, named_);
  if (fd < 0) FailFromErrno(errno, named_);
  Fd file(fd);
  // The name may have changed between the check and the open.
  if (fstat(fd, &st) != 0) FailFromErrno(errno, named_);
  if (!S_ISREG(st.st_mode)) file_io::FailNotARegularFile(st.st_mode, named_);
  if (known_ && (static_cast<uint64_t>(st.st_dev) != device_ || static_cast<uint64_t>(st.st_ino) != inode_)) {
    Fail(code::kPathFileAccessError, named_, "replaced since it was read");
  }
  std::string bytes(record.substr(0, static_cast<size_t>(record_length)));
  bytes.resize(static_cast<size_t>(record_length), ' ');
  const int64_t offset = static_cast<int64_t>(record_number - 1) * record_length;
  size_t done = 0;
  while (done < bytes.size()) {
    const off_t at = static_cast<off_t>(offset + static_cast<int64_t>(done));
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailFromErrno(errno, named_);
    if (n == 0) Fail(code::kDiskFull, named_);
    done += static_cast<size_t>(n);
  }
}

void KeptFile::Append(std::string_view line) {
  // A log whose directory is missing says so: where it tried is the sysop's
  // to see.
  if (dir_fd_ < 0) Fail(code::kPathNotFound, named_, "its directory is not there");
  struct stat st;
  if (Lstat(dir_fd_, name_, st) && !S_ISREG(st.st_mode)) file_io::FailNotARegularFile(st.st_mode, named_);
  int fd;
  do {
    fd = openat(dir_fd_, name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) file_io::FailNotARegularFile(S_IFLNK, named_);
  if (fd < 0) FailFromErrno(errno, named_);
  Fd file(fd);
  if (fstat(fd, &st) != 0) FailFromErrno(errno, named_);
  if (!S_ISREG(st.st_mode)) file_io::FailNotARegularFile(st.st_mode, named_);
  std::string text(line);
  text += "\r\n";
  if (!file_io::WriteAll(fd, text)) FailFromErrno(errno, named_);
}

std::string KeptFile::WhyAppendWouldFail() const {
  if (dir_fd_ < 0) {
    if (dir_errno_ == ENOENT) return "its directory does not exist";
    return std::string("its directory cannot be reached: ") + std::strerror(dir_errno_);
  }
  struct stat st;
  if (Lstat(dir_fd_, name_, st)) {
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (faccessat(dir_fd_, name_.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return {};
  }
  if (faccessat(dir_fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return std::string("no file can be made in its directory: ") + std::strerror(errno);
  }
  return {};
}

void KeptFile::RemoveStaleRewrites() {
  if (dir_fd_ < 0) return;
  const int readable = openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return;
  DIR* d = fdopendir(readable);
  if (d == nullptr) {
    close(readable);
    return;
  }
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (!IsTempNameOf(name, name_)) continue;
    Fd file(openat(dir_fd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (file.fd < 0) continue;
    struct stat st;
    // Locked by nobody: its writer is gone. Removed while the lock is held,
    // and only while the name is still this file.
    if (fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && flock(file.fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(dir_fd_, file.fd, name)) {
      unlinkat(dir_fd_, name.c_str(), 0);
    }
  }
  closedir(d);
}

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines) { KeptFile(path).Rewrite(lines); }

void WriteRecord(const std::string& path, int record_length, int record_number, std::string_view record) {
  KeptFile(path).WriteRecord(record_length, record_number, record);
}

void AppendLine(const std::string& path, std::string_view line) { KeptFile(path).Append(line); }

void RemoveStaleRewrites(const std::string& path) {
  try {
    KeptFile(path).RemoveStaleRewrites();
  } catch (const DoorError&) {
    // A link refused or a loop: the write-back will say so.
  }
}

}  // namespace platform
