// Error sites and the errno-to-code map.
#include "platform/failure.h"

#include <cerrno>

namespace platform {

namespace {
int16_t current_site = 0;
}

int16_t CurrentErrorSite() { return current_site; }

ErrorSite::ErrorSite(int16_t site) : previous_(current_site) { current_site = site; }

ErrorSite::~ErrorSite() { current_site = previous_; }

void Fail(int16_t failure, const std::string& subject) { throw DoorError{failure, current_site, subject}; }

void FailFromErrno(int err, const std::string& subject) { Fail(CodeFromErrno(err), subject); }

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
    case ETXTBSY: return code::kPathFileAccessError;
    case EBADF: return code::kBadFileNumber;
    case ENOMEM: return code::kOutOfMemory;
    case ENODEV:
    case ENXIO: return code::kDeviceUnavailable;
    default: return code::kDeviceIoError;
  }
}

}  // namespace platform
