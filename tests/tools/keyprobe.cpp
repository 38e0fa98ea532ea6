// keyprobe [FILE]: takes the terminal on fds 0 and 1 as the door does and
// shows each key the sysop presses as the door would get it, in hex ("00 44"
// for F10, "1B" for Esc), on the screen and, one per line, in FILE. Ends on q.
#include <poll.h>

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/linux/keyboard_tty.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

std::string Hex(const std::string& key) {
  std::string out;
  char piece[4];
  for (unsigned char b : key) {
    std::snprintf(piece, sizeof piece, "%s%02X", out.empty() ? "" : " ", b);
    out += piece;
  }
  return out;
}

int Run(const char* path) {
  platform::InstallSignalHandlers(true);
  std::string why;
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::Open(platform::LocalTerminalOptions(0, 1), why);
  if (!terminal) {
    std::fprintf(stderr, "keyprobe: %s\n", why.empty() ? "standard output is not a terminal" : why.c_str());
    return 2;
  }
  platform::TtyKeyboard keyboard(terminal->InputFd(), terminal->KeyStrings(), terminal->EraseChar(),
                                 terminal->GetCharset());
  FILE* log = path != nullptr ? std::fopen(path, "w") : nullptr;
  auto report = [&](const std::string& line) {
    platform::console().Write(line + "\r\n");
    if (log != nullptr) {
      std::fprintf(log, "%s\n", line.c_str());
      std::fflush(log);
    }
  };

  platform::console().Write("keyprobe: press keys, q ends\r\n");
  report("ready");
  for (;;) {
    terminal->Paint(platform::console());
    pollfd waits[2] = {{keyboard.PollFd(), POLLIN, 0}, {platform::SignalWakeFd(), POLLIN, 0}};
    // The wake-up is read only when it woke us (signals.h).
    if (poll(waits, 2, 1000) > 0 && (waits[1].revents & POLLIN)) platform::DrainWake();
    if (platform::TerminateRequested() || keyboard.PollFd() < 0) break;
    std::string key;
    while (!(key = keyboard.ReadKey()).empty()) {
      if (key == "q") {
        terminal->Close();
        return 0;
      }
      report(Hex(key));
    }
  }
  terminal->Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc > 1 ? argv[1] : nullptr);
  } catch (const platform::DoorError& error) {
    std::fprintf(stderr, "keyprobe: failure %d\n", error.code);
    return 1;
  }
}
