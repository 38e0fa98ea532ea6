// BULLETINS: the sysop's bulletins for callers to read. The bulletins are
// the text files in the directory "bulletins" of the door's working
// directory, listed by file name under their first line. A bar of colour
// picks one with the arrows (or its number) and Enter; the reader scrolls
// it with the arrows, Page Up/Down, Home and End. Q or Esc goes back. In a
// local session the arrows and Home are the sysop's (time, level, help):
// the digits, Page Up/Down and End still work there.
//
// Built on Hingework's public calls alone (include/hingework/).
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hingework/hingework.h"

namespace {

namespace hw = hingework;

constexpr const char* kDirectory = "bulletins";
constexpr int kFirstRow = 3;   // the list and the text begin here
constexpr int kLastRow = 21;   // and end here
constexpr int kHelpRow = 23;   // the keys, and where the reader is
constexpr size_t kWidth = 79;  // column 80 of row 23 would scroll the screen
constexpr size_t kPage = kLastRow - kFirstRow + 1;
constexpr size_t kTabStop = 8;

struct Bulletin {
  std::string title;
  std::vector<std::string> lines;
};

// A line as the screen can show it: tabs expanded, no control characters
// (an escape sequence of the file's would move the caller's cursor behind
// the framework's back), cut to the width.
std::string Shown(const std::string& line) {
  std::string shown;
  for (char c : line) {
    if (c == '\t') {
      shown.append(kTabStop - shown.size() % kTabStop, ' ');
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      shown += c;
    }
  }
  shown.resize(std::min(shown.size(), kWidth));
  return shown;
}

std::vector<Bulletin> LoadBulletins() {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kDirectory, error)) {
    if (entry.is_regular_file(error) && entry.path().filename().string()[0] != '.') paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Bulletin> bulletins;
  for (const std::filesystem::path& path : paths) {
    std::ifstream file(path, std::ios::binary);
    Bulletin bulletin;
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      bulletin.lines.push_back(Shown(line));
    }
    for (const std::string& line : bulletin.lines) {
      if (line.find_first_not_of(' ') != std::string::npos) {
        bulletin.title = line.substr(line.find_first_not_of(' '));
        break;
      }
    }
    if (bulletin.title.empty()) bulletin.title = path.filename().string();
    bulletins.push_back(std::move(bulletin));
  }
  return bulletins;
}

// The first entry of a page that shows `at`, moved from `top` as little as
// it takes.
size_t Follow(size_t top, size_t at) {
  if (at < top) return at;
  if (at >= top + kPage) return at + 1 - kPage;
  return top;
}

// A key that moves a position among `count`; the position unchanged for
// any other key.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): where, among how many, a page's worth
size_t Moved(const hw::Key& key, size_t at, size_t count, size_t page) {
  const size_t last = count == 0 ? 0 : count - 1;
  switch (key.name) {
    case hw::KeyName::kUp: return at == 0 ? 0 : at - 1;
    case hw::KeyName::kDown: return std::min(at + 1, last);
    case hw::KeyName::kPageUp: return at < page ? 0 : at - page;
    case hw::KeyName::kPageDown: return std::min(at + page, last);
    case hw::KeyName::kHome: return 0;
    case hw::KeyName::kEnd: return last;
    default: return at;
  }
}

bool Leaves(const hw::Key& key) {
  return key.name == hw::KeyName::kEsc || key.name == hw::KeyName::kLeft ||
         (key.name == hw::KeyName::kCharacter && (key.character == 'q' || key.character == 'Q'));
}

void Frame(const std::string& title, const std::string& help) {
  hw::Clear();
  hw::Write(title, {.fg = hw::kWhite, .bg = hw::kBlue, .row = 1, .centre = true});
  hw::Write(help, {.fg = hw::kLightCyan, .row = kHelpRow, .col = 1});
}

// One row of the list: the chosen one on the bar.
void ListRow(const std::vector<Bulletin>& bulletins, size_t top, size_t at, bool chosen) {
  std::string row = std::to_string(at + 1) + ". " + bulletins[at].title;
  row.resize(kWidth - 4, ' ');
  const int line = kFirstRow + static_cast<int>(at - top);
  hw::Write(
      " " + row + " ",
      {.fg = chosen ? hw::kYellow : hw::kLightGrey, .bg = chosen ? hw::kBlue : hw::kBlack, .row = line, .col = 2});
}

void ListPage(const std::vector<Bulletin>& bulletins, size_t top, size_t chosen) {
  for (size_t row = 0; row < kPage; ++row) {
    if (top + row < bulletins.size()) {
      ListRow(bulletins, top, top + row, top + row == chosen);
    } else {
      hw::MoveCursor(kFirstRow + static_cast<int>(row), 1);
      hw::ClearToEndOfLine();
    }
  }
}

void TextPage(const Bulletin& bulletin, size_t top) {
  for (size_t row = 0; row < kPage; ++row) {
    const int line = kFirstRow + static_cast<int>(row);
    hw::MoveCursor(line, 1);
    hw::ClearToEndOfLine();
    if (top + row < bulletin.lines.size()) hw::Write(bulletin.lines[top + row], {.fg = hw::kLightGrey});
  }
  const size_t shown = std::min(top + kPage, bulletin.lines.size());
  hw::MoveCursor(kHelpRow, 60);
  hw::ClearToEndOfLine();
  hw::Write(
      "Lines " + std::to_string(top + 1) + "-" + std::to_string(shown) + " of " + std::to_string(bulletin.lines.size()),
      {.fg = hw::kLightGreen});
}

void Read(const Bulletin& bulletin) {
  Frame(bulletin.title, "Up/Down, PgUp/PgDn, Home/End scroll; Q goes back");
  // The last page starts where the text fills it.
  const size_t last_top = bulletin.lines.size() > kPage ? bulletin.lines.size() - kPage : 0;
  size_t top = 0;
  TextPage(bulletin, top);
  for (;;) {
    const hw::Key key = hw::WaitKey();
    if (Leaves(key)) return;
    const size_t moved = Moved(key, top, last_top + 1, kPage);
    if (moved != top) TextPage(bulletin, top = moved);
  }
}

// The bulletin a digit names, if there is one.
std::optional<size_t> Picked(const hw::Key& key, size_t count) {
  if (key.name != hw::KeyName::kCharacter || key.character < '1' || key.character > '9') return std::nullopt;
  const auto at = static_cast<size_t>(key.character - '1');
  return at < count ? std::optional<size_t>(at) : std::nullopt;
}

void Bulletins() {
  if (!hw::Caller().ansi) {
    hw::Write("BULLETINS needs a terminal with ANSI.", {.newline = true});
    hw::Pause();
    return;
  }
  const std::vector<Bulletin> bulletins = LoadBulletins();
  if (bulletins.empty()) {
    hw::Clear();
    hw::Write("There are no bulletins today.", {.fg = hw::kLightGrey, .row = 12, .centre = true});
    hw::Pause();
    return;
  }
  size_t chosen = 0;
  size_t top = 0;
  bool redraw = true;
  for (;;) {
    if (redraw) {
      Frame("Bulletins of " + hw::Caller().bbs_name, "Up/Down choose, Enter reads, 1-9 picks, Q leaves");
      ListPage(bulletins, top, chosen);
      redraw = false;
    }
    const hw::Key key = hw::WaitKey();
    if (Leaves(key)) return;
    const std::optional<size_t> picked = Picked(key, bulletins.size());
    if (picked || key.name == hw::KeyName::kEnter || key.name == hw::KeyName::kRight) {
      chosen = picked.value_or(chosen);
      top = Follow(top, chosen);
      Read(bulletins[chosen]);
      redraw = true;
      continue;
    }
    const size_t next = Moved(key, chosen, bulletins.size(), kPage);
    if (next == chosen) continue;
    if (Follow(top, next) != top) {
      top = Follow(top, next);
      chosen = next;
      ListPage(bulletins, top, chosen);
    } else {
      // Only the two rows the bar leaves and reaches.
      ListRow(bulletins, top, chosen, false);
      chosen = next;
      ListRow(bulletins, top, chosen, true);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  return hingework::RunDoor(argc, argv, {.name = "BULLETINS", .version = "1.0"}, Bulletins);
}
