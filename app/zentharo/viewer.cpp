// The viewer: everything it shows goes through the framework's output and
// every answer comes from its line editor.
#include "app/zentharo/viewer.h"

#include "framework/input/line_input.h"
#include "framework/input/pause.h"
#include "framework/output/file_viewer.h"
#include "framework/output/screen_control.h"
#include "framework/output/text_writer.h"
#include "framework/session/door_state.h"
#include "framework/session/session_end.h"
#include "framework/session/startup.h"
#include "platform/failure.h"

namespace zentharo {

using namespace hingework;

namespace {

constexpr int kMenuTimeLimit = 160;
const char* const kMenuPrompt = "Enter the {Screen Number{ to View or ^Q^ to Quit: ";

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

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
  for (char c : door.door_name) {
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

void Write(const std::string& text, int fg, int bell, int row, int col, int newline, int centre) {
  WriteText(text, fg, 0, 0, bell, row, col, newline, centre, 0, 1);
}

}  // namespace

std::string ScreenForAnswer(const std::string& answer) {
  if (answer.empty() || answer.size() > 2 || answer[0] == '0') return {};
  for (char c : answer) {
    if (c < '0' || c > '9') return {};
  }
  return std::stoi(answer) <= 80 ? answer : std::string();
}

void RunViewer() {
  door.door_name = kDoorName;
  door.door_version = kDoorVersion;
  DoorStartup();
  // Start-up read the configuration file whole; nothing is left open.
  DetectAnsi();
  platform::ErrorSite viewer_site(0);

  ActOnNotices();
  ClearScreen(0);
  Write(TitleLine(), 15, 0, 2, 1, 1, 0);
  PauseForEnter();

  ActOnNotices();
  ClearScreen(0);
  DisplayFile("82", 0);
  PauseForEnter();
  ClearScreen(0);

  ActOnNotices();
  if (door.ansi_mode == 0) {
    ClearScreen(0);
    Write("This Door requires ANSI.SYS compatibility!", 7, 0, 1, 1, 1, 0);
    Write("Returning you to the " + door.bbs_name, 7, 0, 12, 24, 1, 0);
    DelaySeconds(3);
    EndSession("Y");
  }

  const int16_t saved_colour_mode = door.colour_mode;
  if (door.colour_mode == 0) {
    Write("You will need to be in Color Mode to play this game.", 7, 1, 10, 1, 1, 1);
    Write("Type Y to switch to Color or N to return to BBS [Y/n] > ", 7, 0, 12, 1, 0, 1);
    LineInput(1, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    if (Upper(door.last_input) == "N") EndSession("Y");
    door.colour_mode = -1;
  }

  for (;;) {
    ActOnNotices();
    ClearScreen(0);
    DisplayFile("MENU", 0);
    LineInput(0, kMenuTimeLimit, 15, 0, 1, kMenuPrompt, 15, 0, 23, 0, 1);
    const std::string answer = Upper(door.last_input);
    ActOnNotices();
    if (answer == "Q") break;
    const std::string screen = ScreenForAnswer(answer);
    if (!screen.empty()) {
      ClearScreen(0);
      DisplayFile(screen, 1);
    }
  }

  ClearScreen(0);
  Write("~Returning you to~ " + door.bbs_name + " ~....~", 15, 0, 12, 19, 0, 1);
  DelaySeconds(1);
  ClearScreen(0);
  door.colour_mode = saved_colour_mode;
  EndSession("N");
}

}  // namespace zentharo
