// Files every node of a door shares (its data directory): a lock of their
// own that every process taking it waits for, and the directory they live
// in. The files themselves are KeptFiles (files.h).
#pragma once

#include <string>

namespace platform {

// A lock held for the life of the object: shared (readers) or exclusive
// (a writer), on the lock file at `path`, created when missing with what
// the umask allows. The name is resolved once, under the link rule of a
// KeptFile, and the lock file is opened without following a link, so
// nobody's link can make the door create or lock another file. Fails with
// a DoorError naming the lock file.
class FileLock {
 public:
  FileLock(const std::string& path, bool exclusive);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// The directory at `path`, made when it is missing (not its parents); a
// name that is something else fails with code 75, a directory that cannot
// be made as the mkdir failed.
void MakeDirectory(const std::string& path);

// The directory a path names its file in: "." for a bare name, "/" for a
// file of the root.
std::string ParentDirectory(const std::string& path);

// Whether the door could keep files there: a directory it may write in, or
// a missing one whose parent it may write in. Never fails, changes nothing.
bool DirectoryUsable(const std::string& path);

}  // namespace platform
