// Choosing, checking and finding the console directories.
#include "platform/linux/console_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#ifndef HINGEWORK_RUN_DIR
// Used when the build sets none and the environment variable of the same name holds no absolute
// path.
#define HINGEWORK_RUN_DIR "/run/hingework"
#endif

namespace platform {

namespace {

// An unset, empty or relative value becomes "", which the callers read as no such place; a
// relative path would change meaning with the working directory.
std::string Absolute(const char* value) { return value != nullptr && value[0] == '/' ? value : ""; }

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

// Ten digits are enough for the largest uint32_t, 4294967295; the caller still checks the value
// itself.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The uid a run directory's entry is for: "<uid>" or "<uid>.<anything>".
bool RunDirEntryUid(std::string_view entry, uint32_t& uid) {
  // Without a dot, find gives npos and the whole entry is taken; "1000.aB3xYz" gives "1000".
  const std::string_view digits = entry.substr(0, entry.find('.'));
  // A leading zero is refused so that a uid has one spelling, the one std::to_string writes: "0"
  // passes, "01000" does not.
  if (!AllDigits(digits) || (digits.size() > 1 && digits[0] == '0')) return false;
  const unsigned long n = std::strtoul(std::string(digits).c_str(), nullptr, 10);
  // 4294967296 also has ten digits; without this check the cast would wrap it to 0, root's uid.
  if (n > UINT32_MAX) return false;
  uid = static_cast<uint32_t>(n);
  return true;
}

// A directory that is missing or cannot be read gives an empty list, so callers simply find
// nothing there.
std::vector<std::string> Entries(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the search, and so the spare directory chosen, the
  // same on each run.
  std::sort(names.begin(), names.end());
  return names;
}

// The directory a console directory is made in must keep others from
// renaming it away: its own user's or root's, and shared only when sticky.
std::string ParentRefusal(const std::string& parent, uint32_t uid) {
  struct stat st {};
  if (stat(parent.c_str(), &st) != 0) return parent + " cannot be used: " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return parent + " is not a directory";
  if (st.st_uid != uid && st.st_uid != 0) {
    return parent + " is owned by user " + std::to_string(st.st_uid) + ", neither by user " + std::to_string(uid) +
           " nor by root";
  }
  // Mode 0755 passes and so does 01777, but 0777 or 0775 is refused: write access without the
  // sticky bit lets others rename entries.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    return parent + " is open to other users without the sticky bit";
  }
  return {};
}

// Makes (or takes) `path` in `parent` as a console directory of `uid`.
// `taken`: something else is at the name, so a fresh name may do.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the parent, then the directory in it
ConsoleDir MakeOwnDir(const std::string& parent, const std::string& path, uint32_t uid, std::string& why, bool& taken) {
  // Reset first, because TakeConsoleDir passes the same flag to both of its calls.
  taken = false;
  why = ParentRefusal(parent, uid);
  if (!why.empty()) return {};
  // EEXIST is no failure here: what is already at the name is judged by the open and the checks
  // below. `made` limits the fchmod to a directory created by this call.
  const bool made = mkdir(path.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) {
    why = path + " cannot be made: " + std::strerror(errno);
    return {};
  }
  // The checks run on this descriptor, not on the path, so what is examined is what was opened
  // even if the name changes meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the message may change errno.
    const int error = errno;
    taken = error == ELOOP || error == ENOTDIR;
    why = path + (taken ? " is a link or no directory" : " cannot be opened: " + std::string(std::strerror(error)));
    return {};
  }
  // The umask may have taken bits of a directory made here.
  if (made) fchmod(fd, 0700);
  const std::string refusal = ConsoleDirRefusal(fd, uid);
  if (!refusal.empty()) {
    close(fd);
    taken = true;
    why = path + " " + refusal + ": refused";
    return {};
  }
  // From here the ConsoleDir owns the descriptor and closes it; the refusal path above has to
  // close it by hand.
  return {fd, path, uid};
}

// Beside a name someone else took: one of this user's spare directories, or
// a new one whose name nobody can foresee.
ConsoleDir SpareDir(const std::string& run_dir, uint32_t uid, std::string& why) {
  // The dot keeps user 100 from matching "1000.aB3xYz".
  const std::string prefix = std::to_string(uid) + ".";
  for (const std::string& name : Entries(run_dir)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string ignored;
    // A spare made by an earlier run is reused if it still passes; one that fails is passed over
    // without a report.
    ConsoleDir dir = OpenConsoleDir(run_dir + "/" + name, uid, ignored);
    if (dir.valid()) return dir;
  }
  std::string path = run_dir + "/" + prefix + "XXXXXX";
  // mkdtemp writes the chosen name over the X's in `path`, so the string must be writable and
  // holds the real name afterwards.
  if (mkdtemp(path.data()) == nullptr) {
    why = "no directory can be made in " + run_dir + ": " + std::strerror(errno);
    return {};
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) fchmod(fd, 0700);  // the umask's bits
  if (fd >= 0) close(fd);
  // The new directory goes through the same checks as an existing one, and a failure to open it is
  // reported here.
  return OpenConsoleDir(path, uid, why);
}

}  // namespace

ConsolePlaces ConsolePlaces::FromEnvironment() {
  ConsolePlaces places;
  places.runtime_dir = Absolute(std::getenv("XDG_RUNTIME_DIR"));
  places.run_dir = Absolute(std::getenv("HINGEWORK_RUN_DIR"));
  if (places.run_dir.empty()) places.run_dir = HINGEWORK_RUN_DIR;
  return places;
}

ConsoleDir::ConsoleDir(int fd, std::string path, uint32_t owner) : fd_(fd), path_(std::move(path)), owner_(owner) {}

ConsoleDir::~ConsoleDir() {
  if (fd_ >= 0) close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
ConsoleDir::ConsoleDir(ConsoleDir&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), owner_(other.owner_) {}

ConsoleDir& ConsoleDir::operator=(ConsoleDir&& other) noexcept {
  // Without this test a self-move would close the very descriptor it goes on to keep.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    owner_ = other.owner_;
  }
  return *this;
}

// The text has no subject, since callers put the path in front of it.
std::string ConsoleDirRefusal(int fd, uint32_t uid) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::string("cannot be examined: ") + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  if (st.st_uid != uid) {
    return "is owned by user " + std::to_string(st.st_uid) + ", not by user " + std::to_string(uid);
  }
  // The mask keeps the setuid, setgid and sticky bits, so 01700 is refused just as 0750 is.
  const unsigned mode = st.st_mode & 07777;
  if (mode != 0700) return "has mode " + Octal(mode) + ", not 0700";
  return {};
}

// Unlike MakeOwnDir this creates and changes nothing, so it can also be used on other users'
// directories; `why` is left alone on success.
ConsoleDir OpenConsoleDir(const std::string& path, uint32_t uid, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = path + " cannot be opened: " + std::strerror(errno);
    return {};
  }
  const std::string refusal = ConsoleDirRefusal(fd, uid);
  if (!refusal.empty()) {
    close(fd);
    why = path + " " + refusal;
    return {};
  }
  return {fd, path, uid};
}

ConsoleDir TakeConsoleDir(const ConsolePlaces& places, uint32_t uid, std::vector<ConsoleTrouble>& troubles) {
  std::string why;
  bool taken = false;
  if (!places.runtime_dir.empty()) {
    const std::string path = places.runtime_dir + "/" + std::string(kConsoleSubdirectory);
    ConsoleDir dir = MakeOwnDir(places.runtime_dir, path, uid, why, taken);
    if (dir.valid()) return dir;
    troubles.push_back({path, why});
  }
  // With neither place set, `troubles` stays empty; Listen allows for that and adds an entry of
  // its own.
  if (places.run_dir.empty()) return {};
  const std::string path = places.run_dir + "/" + std::to_string(uid);
  ConsoleDir dir = MakeOwnDir(places.run_dir, path, uid, why, taken);
  if (dir.valid()) return dir;
  troubles.push_back({path, why});
  // A spare is tried only when the name itself is occupied, not when the run directory was refused
  // or mkdir failed.
  if (!taken) return {};
  dir = SpareDir(places.run_dir, uid, why);
  if (dir.valid()) {
    // The entry extended is the one pushed just above, so a successful return can still carry
    // troubles.
    troubles.back().why += "; the console is offered in " + dir.path() + " instead";
    return dir;
  }
  troubles.push_back({places.run_dir, why});
  return {};
}

std::vector<ConsoleDir> FindConsoleDirs(const ConsolePlaces& places, uint32_t uid, bool all_users) {
  std::vector<std::pair<std::string, uint32_t>> wanted;
  const std::string subdirectory(kConsoleSubdirectory);
  if (!places.runtime_dir.empty()) wanted.emplace_back(places.runtime_dir + "/" + subdirectory, uid);
  // Looked in even when XDG_RUNTIME_DIR is unset or points elsewhere here, as the door may have
  // had another environment. When both name the same directory, `seen` drops the second.
  wanted.emplace_back(places.user_runtime_base + "/" + std::to_string(uid) + "/" + subdirectory, uid);
  if (all_users) {
    for (const std::string& name : Entries(places.user_runtime_base)) {
      uint32_t owner = 0;
      // Names with a dot are left out here, as spares are made only in the run directory.
      if (name.find('.') == std::string::npos && RunDirEntryUid(name, owner)) {
        wanted.emplace_back(places.user_runtime_base + "/" + name + "/" + subdirectory, owner);
      }
    }
  }
  for (const std::string& name : Entries(places.run_dir)) {
    uint32_t owner = 0;
    if (RunDirEntryUid(name, owner) && (all_users || owner == uid)) {
      wanted.emplace_back(places.run_dir + "/" + name, owner);
    }
  }
  std::vector<ConsoleDir> found;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const auto& [path, owner] : wanted) {
    std::string ignored;
    ConsoleDir dir = OpenConsoleDir(path, owner, ignored);
    struct stat st {};
    // The insert comes last, so only directories that passed are remembered. Device and inode
    // identify one whatever its path, and a skipped duplicate closes its own descriptor.
    if (!dir.valid() || fstat(dir.fd(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) continue;
    found.push_back(std::move(dir));
  }
  return found;
}

// Works on the text alone and opens nothing. With run directory /run/hingework,
// "/run/hingework/1000/x" splits into that directory and "1000", a valid uid, so it is true.
bool InConsolePlace(const ConsolePlaces& places, std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  const std::string_view dir = path.substr(0, slash);
  const size_t up = dir.rfind('/');
  if (up == std::string_view::npos) return false;
  const std::string_view name = dir.substr(up + 1);
  uint32_t ignored = 0;
  if (dir.substr(0, up) == places.run_dir) return RunDirEntryUid(name, ignored);
  // The run directory may itself bear the subdirectory's name; a socket directly in it, such as
  // "/run/hingework/x", does not count.
  return name == kConsoleSubdirectory && dir != places.run_dir;
}

}  // namespace platform
