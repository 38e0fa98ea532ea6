// paintprobe DUMP [ART]: puts an ANSI screen (ART, or a CP437-rich screen of
// its own) on the console, paints it on the terminal of fds 0 and 1, writes
// the console's cells to DUMP as 25 lines of UTF-8 text, and repaints on a
// resize until a key is pressed; then puts the terminal back. The key s
// instead gives the terminal to a shell command for a second (it saves the
// terminal's modes to DUMP.shell) and takes it back.
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/linux/keyboard_tty.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

using platform::Console;

// Every code in a 16 x 16 grid, each row in its own colours, in a double box,
// with the help bar's arrows and a blinking line below.
void DrawOwnScreen(Console& console) {
  console.ClearAll();
  console.WriteAt(1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 15, 1);
  for (int row = 2; row <= 23; ++row) {
    console.WriteAt(row, 1, "\xBA", 15, 1);
    console.WriteAt(row, 80, "\xBA", 15, 1);
  }
  console.WriteAt(24, 1, "\xC8" + std::string(78, '\xCD') + "\xBC", 15, 1);
  console.WriteAt(2, 3, "Code page 437 \xB0\xB1\xB2\xDB  \x18 \x19 \x1A \x1B  \x01\x02\x03\x04\x05\x06", 14, 0);
  for (int high = 0; high < 16; ++high) {
    std::string codes;
    for (int low = 0; low < 16; ++low) {
      codes += static_cast<char>(high * 16 + low);
      codes += ' ';
    }
    console.WriteAt(4 + high, 6, codes, high, 7 - (high & 7));
  }
  console.WriteAt(25, 1, " F1 Help \x18\x19 Move \x1A Next \x1B Back  \xAE\xAF \xE1\xE3\xE6 \xF8 \xFB\xFD", 16 + 12, 0);
  console.PutCell(25, 80, '\xFE', 0x4E);
  console.PutCursor(22, 10);
}

bool LoadArt(Console& console, const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  console.ClearAll();
  console.Write(bytes.str());
  return true;
}

void DumpCells(const Console& console, const std::string& path) {
  std::string text;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      platform::AppendCp437AsUtf8(text, platform::CellChar(console.Cell(row, col)));
    }
    text += '\n';
  }
  // Whole or not at all: the test waits for the file to appear.
  std::string partial = path + ".partial";
  std::ofstream(partial, std::ios::binary) << text;
  std::rename(partial.c_str(), path.c_str());
}

int Run(const char* dump, const char* art) {
  platform::InstallSignalHandlers(true);
  std::string why;
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::Open(platform::LocalTerminalOptions(0, 1), why);
  if (!terminal) {
    std::fprintf(stderr, "paintprobe: %s\n", why.empty() ? "standard output is not a terminal" : why.c_str());
    return 2;
  }
  platform::TtyKeyboard keyboard(terminal->InputFd(), terminal->KeyStrings(), terminal->EraseChar(),
                                 terminal->GetCharset());
  Console& console = platform::console();
  if (art == nullptr || !LoadArt(console, art)) DrawOwnScreen(console);
  terminal->Paint(console);
  DumpCells(console, dump);
  while (!platform::TerminateRequested() && keyboard.PollFd() >= 0) {
    pollfd waits[2] = {{keyboard.PollFd(), POLLIN, 0}, {platform::SignalWakeFd(), POLLIN, 0}};
    // The wake-up is read only when it woke us (signals.h).
    if (poll(waits, 2, 1000) > 0 && (waits[1].revents & POLLIN)) platform::DrainWake();
    terminal->Paint(console);
    std::string key = keyboard.ReadKey();
    if (key == "s") {
      terminal->Suspend();
      std::string command = "stty -g >'" + std::string(dump) + ".shell'; sleep 1";
      [[maybe_unused]] int status = std::system(command.c_str());
      terminal->Resume();
    } else if (!key.empty()) {
      break;
    }
  }
  terminal->Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: paintprobe DUMP [ART]\n");
    return 2;
  }
  try {
    return Run(argv[1], argc > 2 ? argv[2] : nullptr);
  } catch (const platform::DoorError& error) {
    std::fprintf(stderr, "paintprobe: failure %d\n", error.code);
    return 1;
  }
}
