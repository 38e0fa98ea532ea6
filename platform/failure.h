// How the door fails and how it ends.
//
// A failing operation throws a DoorError with a failure code from the door's
// fixed vocabulary and the error site that was current when it was thrown.
// Each framework procedure names its site with a scoped ErrorSite, so the site
// is taken before unwinding removes the guards. One trap in main reports it.
//
// ProgramEnd is how the procedures that never return end the program. It is
// deliberately not a std::exception, so no handler for those swallows it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Every failure code the door writes: those its own flows rely on, and
// those errno maps to.
namespace code {
constexpr int16_t kSyntaxError = 2;
constexpr int16_t kIllegalFunctionCall = 5;
constexpr int16_t kOverflow = 6;
constexpr int16_t kOutOfMemory = 7;
constexpr int16_t kOutOfStringSpace = 14;
constexpr int16_t kBadFileNumber = 52;
constexpr int16_t kFileNotFound = 53;
constexpr int16_t kDeviceIoError = 57;
constexpr int16_t kFileAlreadyExists = 58;
constexpr int16_t kDiskFull = 61;
constexpr int16_t kInputPastEnd = 62;
constexpr int16_t kBadRecordNumber = 63;
constexpr int16_t kBadFileName = 64;
constexpr int16_t kDeviceUnavailable = 68;
constexpr int16_t kPermissionDenied = 70;
constexpr int16_t kPathFileAccessError = 75;
constexpr int16_t kPathNotFound = 76;
}  // namespace code

struct DoorError {
  int16_t code;
  int16_t site;
  // The file, path or descriptor concerned, where there is one, so the
  // sysop learns which; never a secret.
  std::string subject;
  // What the code's message leaves unsaid ("a FIFO, not a regular file",
  // "needs 4 lines, has 2"); empty when the message says it all.
  std::string reason = {};
};

struct ProgramEnd {
  int exit_code;
};

// The error site current now.
int16_t CurrentErrorSite();

// Names the error site for the rest of the enclosing scope.
class ErrorSite {
 public:
  explicit ErrorSite(int16_t site);
  ~ErrorSite();
  ErrorSite(const ErrorSite&) = delete;
  ErrorSite& operator=(const ErrorSite&) = delete;

 private:
  int16_t previous_;
};

// Throws a DoorError with `code` at the current site.
[[noreturn]] void Fail(int16_t code, const std::string& subject = {}, const std::string& reason = {});

// Throws the DoorError that best names a failed system call's errno.
[[noreturn]] void FailFromErrno(int err, const std::string& subject = {});

// The one place errno becomes a failure code.
int16_t CodeFromErrno(int err);

// What the code of an errno leaves unsaid, in words ("a loop of symbolic
// links" for ELOOP's "Path not found"); empty when the code's message is
// the whole story (ENOENT, EACCES).
std::string ReasonFromErrno(int err);

}  // namespace platform
