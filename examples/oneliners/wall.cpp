// ONELINERS: the wall of one-liners a BBS's callers leave for the next.
// A caller reads the last lines and may add one of their own. The wall is a
// text file in the door's working directory, shared by every node that runs
// the door there: a lock on it keeps two nodes from writing at once.
//
// Built on Hingework's public calls alone (include/hingework/).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <deque>
#include <string>

#include "hingework/hingework.h"
#include "wall.h"

namespace {

constexpr const char* kWall = "ONELINERS.TXT";
constexpr size_t kShown = 10;
constexpr int kLongest = 60;

// The wall held for as long as this lives: shared to read, alone to add.
class WallLock {
 public:
  explicit WallLock(int operation) : fd_(open(kWall, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, operation);
  }
  ~WallLock() {
    if (fd_ >= 0) close(fd_);  // the lock goes with the descriptor
  }
  WallLock(const WallLock&) = delete;
  WallLock& operator=(const WallLock&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::deque<std::string> LastLines() {
  WallLock lock(LOCK_SH);
  std::deque<std::string> lines;
  if (lock.fd() < 0) return lines;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = pread(lock.fd(), buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  size_t from = 0;
  for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    lines.push_back(text.substr(from, end - from));
    if (lines.size() > kShown) lines.pop_front();
  }
  return lines;
}

void Add(const std::string& line) {
  WallLock lock(LOCK_EX);
  if (lock.fd() < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] ssize_t written = write(lock.fd(), text.data(), text.size());
}

void ShowWall() {
  hingework::Clear();
  hingework::Write("~The Oneliner Wall~", {.fg = 15, .row = 2, .centre = true, .newline = true, .markup = true});
  hingework::NewLine();
  const std::deque<std::string> lines = LastLines();
  if (lines.empty()) hingework::Write("Nobody has written on the wall yet.", {.fg = 7, .newline = true});
  for (const std::string& line : lines) hingework::Write(line, {.fg = 11, .newline = true});
  hingework::NewLine();
}

// What a caller may put on the wall: printable, trimmed, not empty.
std::string Cleaned(const std::string& typed) {
  std::string line;
  for (char c : typed) {
    if (std::isprint(static_cast<unsigned char>(c))) line += c;
  }
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

}  // namespace

const hingework::DoorIdentity kOneliners{.name = "ONELINERS", .version = "1.0"};

void Wall() {
  ShowWall();
  const std::string answer =
      hingework::Ask({.max_length = 1, .auto_enter = true, .prompt = "Write on the wall? {Y{/{N{ ", .prompt_fg = 7});
  if (answer == "y" || answer == "Y") {
    const std::string line = Cleaned(hingework::Ask({.max_length = kLongest, .auto_enter = false, .prompt = "> "}));
    if (!line.empty()) Add(hingework::Caller().name + ": " + line);
    ShowWall();
  }
  hingework::Pause();
  hingework::ReturnToBbs();
}

