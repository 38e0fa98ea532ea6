// The viewer: everything it shows goes through the kit's output and every
// answer comes from its Ask.
#include "app/zentharo/viewer.h"

#include "hingework/hingework.h"

namespace zentharo {

using namespace hingework;

namespace {

constexpr int kMenuTimeLimit = 160;
const char* const kMenuPrompt = "Enter the {Screen Number{ to View or ^Q^ to Quit: ";

// The program name marked up word by word: the first letter of each word in
// colour 10, the rest in colour 2.
std::string TitleLine() {
  std::string title;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    title += "`" + word.substr(0, 1) + "`";
    if (word.size() > 1) title += "*`" + word.substr(1) + "`";
    word.clear();
  };
  for (char c : Identity().name) {
    if (c == ' ') {
      flush();
      title += ' ';
    } else {
      word += c;
    }
  }
  flush();
  return title + " *}v}{1{*}.}{7{ *}- Compiled 02/25/94}";
}

}  // namespace

std::string ScreenForAnswer(const std::string& answer) {
  if (answer.empty() || answer.size() > 2 || answer[0] == '0') return {};
  for (char c : answer) {
    if (c < '0' || c > '9') return {};
  }
  return std::stoi(answer) <= 80 ? answer : std::string();
}

void ViewerFlow() {
  Clear();
  Write(TitleLine(), {.row = 2, .col = 1, .newline = true, .markup = true});
  Pause();

  Step();
  Clear();
  ShowFile("82");
  Pause();
  Clear();

  Step();
  const CallerView caller = Caller();
  if (!caller.ansi) {
    Clear();
    Write("This Door requires ANSI.SYS compatibility!", {.fg = 7, .row = 1, .col = 1, .newline = true, .markup = true});
    Write("Returning you to the " + caller.bbs_name, {.fg = 7, .row = 12, .col = 24, .newline = true, .markup = true});
    Delay(3);
    ReturnToBbs({.goodbye = true});
  }

  if (!caller.colour) {
    Write("You will need to be in Color Mode to play this game.",
          {.fg = 7, .row = 10, .col = 1, .centre = true, .newline = true, .bell = true, .markup = true});
    Write("Type Y to switch to Color or N to return to BBS [Y/n] > ",
          {.fg = 7, .row = 12, .col = 1, .centre = true, .markup = true});
    if (Upper(Ask({.max_length = 1, .echo_fg = 10, .prompt_fg = 11})) == "N") ReturnToBbs({.goodbye = true});
    SetColour(true);
  }

  for (;;) {
    Step();
    Clear();
    ShowFile("MENU");
    const Answer answer = AskTimed({.prompt = kMenuPrompt, .time_limit = kMenuTimeLimit, .prompt_row = 23});
    Step();
    if (answer.timed_out) continue;  // the menu again, for a caller who went quiet
    const std::string choice = Upper(answer.text);
    if (choice == "Q") break;
    const std::string screen = ScreenForAnswer(choice);
    if (!screen.empty()) {
      Clear();
      ShowFile(screen, {.pause = true});
    }
  }

  Clear();
  Write("~Returning you to~ " + caller.bbs_name + " ~....~", {.row = 12, .col = 19, .centre = true, .markup = true});
  Delay(1);
  Clear();
  SetColour(caller.colour);  // the caller's own setting goes back into the drop file
  ReturnToBbs({.goodbye = false});
}

void RunViewer() { RunSession(Identity(), ViewerFlow); }

}  // namespace zentharo
