// Where the console sockets live: a directory of the door's user that only
// that user can enter (owned by it, mode 0700), so the kernel turns every
// other user but root away at connect(), before the door accepts anything,
// and nobody else can bind, take or flood a name there. The door's place is
// $XDG_RUNTIME_DIR/hingework when that is set; else (a BBS's service user
// has no login session) a directory of its own under the run directory the
// install makes, <run>/<uid>, or, when someone else has put something at
// that name, one made afresh beside it, <run>/<uid>.XXXXXX. The attach
// command looks in every one of these a door of its user may have taken;
// root looks in every user's.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

// The directory's name inside $XDG_RUNTIME_DIR.
constexpr std::string_view kConsoleSubdirectory = "hingework";

struct ConsolePlaces {
  std::string runtime_dir;                      // $XDG_RUNTIME_DIR; "" when unset
  std::string run_dir;                          // the install's run directory, or $HINGEWORK_RUN_DIR
  std::string user_runtime_base = "/run/user";  // login sessions' runtime directories, by uid
  static ConsolePlaces FromEnvironment();
};

// An open directory that passed the checks, and whose it is.
class ConsoleDir {
 public:
  ConsoleDir() = default;
  ConsoleDir(int fd, std::string path, uint32_t owner);
  ~ConsoleDir();
  ConsoleDir(ConsoleDir&& other) noexcept;
  ConsoleDir& operator=(ConsoleDir&& other) noexcept;
  ConsoleDir(const ConsoleDir&) = delete;
  ConsoleDir& operator=(const ConsoleDir&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  uint32_t owner() const { return owner_; }

 private:
  int fd_ = -1;
  std::string path_;
  uint32_t owner_ = 0;
};

// Why an open directory is no console directory of `uid`: not a directory,
// another owner, a mode other than 0700; "" when it is one.
std::string ConsoleDirRefusal(int fd, uint32_t uid);
// Opens `path` without following a link and checks it; `why` says what
// failed.
ConsoleDir OpenConsoleDir(const std::string& path, uint32_t uid, std::string& why);

// The door's directory: the first place that passes, made when missing.
// Every place refused on the way is told in `troubles`, the last of them
// when none passes (the directory is then not valid).
ConsoleDir TakeConsoleDir(const ConsolePlaces& places, uint32_t uid, std::vector<ConsoleTrouble>& troubles);

// Every directory a door of `uid` (all_users: of anyone) may listen in, each
// once; those that fail the checks are left out.
std::vector<ConsoleDir> FindConsoleDirs(const ConsolePlaces& places, uint32_t uid, bool all_users);

// Whether `path` (a listening socket's, from the kernel's table) lies in a
// console directory: in one named kConsoleSubdirectory, or in a per-user one
// of the run directory.
bool InConsolePlace(const ConsolePlaces& places, std::string_view path);

}  // namespace platform
