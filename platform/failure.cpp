// Error sites and the errno-to-code map.
#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
// Holds 0 while no ErrorSite is alive; otherwise the site of the innermost guard, each guard
// keeping the value it displaced.
int16_t current_site = 0;
}

int16_t CurrentErrorSite() { return current_site; }

// The old site is saved before the body overwrites it, so guards nest: site 9 opened inside site 4
// saves 4 and puts it back.
ErrorSite::ErrorSite(int16_t site) : previous_(current_site) { current_site = site; }

// Guards must end in reverse order of creation, as scoped locals do. This also runs during
// unwinding, so a handler outside the scope finds the outer site current again.
ErrorSite::~ErrorSite() { current_site = previous_; }

void Fail(int16_t failure, const std::string& subject, const std::string& reason) {
  throw DoorError{failure, current_site, subject, reason};
}

// The number arrives by value, so code and reason describe the same error even if a later call
// changes errno.
void FailFromErrno(int err, const std::string& subject) { Fail(CodeFromErrno(err), subject, ReasonFromErrno(err)); }

int16_t CodeFromErrno(int err) {
  switch (err) {
    case ENOENT: return code::kFileNotFound;
    case ENOTDIR:
    case ELOOP: return code::kPathNotFound;
    case ENAMETOOLONG:
    case EINVAL: return code::kBadFileName;
    case EACCES:
    case EPERM:
    case EROFS: return code::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return code::kDiskFull;
    case EEXIST: return code::kFileAlreadyExists;
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EXDEV: return code::kPathFileAccessError;
    case EBADF: return code::kBadFileNumber;
    case ENOMEM: return code::kOutOfMemory;
    case ENODEV:
    case ENXIO: return code::kDeviceUnavailable;
    default: return code::kDeviceIoError;
  }
}

// Tells apart errnos that share a code: EACCES and EROFS both give 70, but only EROFS adds words.
std::string ReasonFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case EACCES:
    case ENOSPC:
    case EEXIST:
    case ENOMEM:
    // CodeFromErrno handles EIO by its default; here it needs its own case, or strerror's text
    // would be added.
    case EIO:
    case EBADF:
    case ENODEV:
    case ENXIO: return {};
    case EPERM: return "not permitted";
    case ENOTDIR: return "a part of the path is not a directory";
    case ELOOP: return "a loop of symbolic links";
    case ENAMETOOLONG: return "the name is too long";
    case EROFS: return "a read-only file system";
    case EDQUOT: return "over the disk quota";
    case EFBIG: return "over the file-size limit";
    case EISDIR: return "a directory, not a regular file";
    case EBUSY: return "busy (a mount point, or in use)";
    case ETXTBSY: return "a program running";
    // A file is rewritten beside itself and renamed into place, which no
    // file system lets cross into another.
    case EXDEV: return "cannot be renamed across file systems";
    default: break;
  }
  // Whatever else the system said, in its own words: better than none.
  return std::strerror(err);
}

}  // namespace platform
