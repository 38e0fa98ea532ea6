// ONELINERS: the wall of one-liners a BBS's callers leave for the next.
// A caller reads the last lines and may add one of their own. The wall is a
// file of the door's data directory, which every node shares: the kit's
// ChangeDataFile keeps two nodes from adding at once.
//
// Built on Hingework's public calls alone (include/hingework/).
#include "wall.h"

#include <cctype>
#include <cstdlib>
#include <deque>
#include <string>

#include "hingework/hingework.h"

namespace {

constexpr const char* kWall = "ONELINERS.TXT";
constexpr size_t kShownByDefault = 10;
constexpr int kLongest = 60;

// How many lines the wall shows: --lines N, else ten.
size_t Shown() {
  const std::optional<std::string> lines = hingework::OptionValue("--lines");
  const long shown = lines ? std::strtol(lines->c_str(), nullptr, 10) : 0;
  return shown >= 1 && shown <= 20 ? static_cast<size_t>(shown) : kShownByDefault;
}

std::deque<std::string> LastLines() {
  const std::string text = hingework::ReadDataFile(kWall);
  const size_t shown = Shown();
  std::deque<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    lines.push_back(text.substr(from, end - from));
    if (lines.size() > shown) lines.pop_front();
  }
  return lines;
}

void Add(const std::string& line) {
  hingework::ChangeDataFile(kWall, [&line](const std::string& wall) { return wall + line + "\n"; });
  hingework::Log("wrote on the wall");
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

const hingework::DoorIdentity kOneliners{
    .name = "ONELINERS",
    .version = "1.0",
    .options = {{.name = "--lines", .value = "N", .help = "how many lines the wall shows, 1 to 20 (10 by default)"}}};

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
