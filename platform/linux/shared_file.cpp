// FileLock, MakeDirectory and DirectoryUsable.
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/files.h"

namespace platform {

FileLock::FileLock(const std::string& path, bool exclusive) {
  // The link rule on the way there; the name itself is never followed.
  const std::string resolved = KeptFile(path, path).Path();
  do {
    fd_ = open(resolved.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) FailFromErrno(errno, path);
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd_);
    Fail(code::kPathFileAccessError, path, "not a regular file");
  }
  int locked;
  do {
    locked = flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int err = errno;
    close(fd_);
    FailFromErrno(err, path);
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // the lock goes with the descriptor
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return;
  const int err = errno;
  struct stat st;
  if (err == EEXIST && lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    // A link to a directory is the sysop's to make; stat says where it goes.
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    Fail(code::kPathFileAccessError, path, "not a directory");
  }
  FailFromErrno(err, path);
}

std::string ParentDirectory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool DirectoryUsable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
  return errno == ENOENT && access(ParentDirectory(path).c_str(), W_OK | X_OK) == 0;
}

}  // namespace platform
