// The sysop's terminal, when the session has one: the console's cells are
// painted there (CP437 in the form the terminal's charset takes, only changed
// cells sent, terminfo's padding honoured), and its keys are read
// (keyboard_tty.h, on InputFd() with KeyStrings(), EraseChar() and
// GetCharset()). It runs on any pair of descriptors with a given type and
// charset, and can be closed and opened again. Curses lives behind this
// header alone; the painting itself is a pure function of the previous and
// the current cells (painter.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal_glyphs.h"

namespace platform {

class Console;

struct TerminalOptions {
  int in_fd = 0;
  int out_fd = 1;
  std::string type;  // the terminfo name, as TERM gives it
  Charset charset = Charset::kUtf8;
  // Where terminfo is looked for, as TERMINFO and TERMINFO_DIRS say in the
  // terminal's own environment; unset when they are unset there.
  std::optional<std::string> terminfo;
  std::optional<std::string> terminfo_dirs;
  // The size to take when the terminal reports none (0: terminfo's).
  int rows = 0;
  int cols = 0;
  // The door's own SIGWINCH tells this terminal's resizes; an attached one
  // hears of them from its owner instead (Resize).
  bool resizes_by_signal = true;
};

// The terminal a program runs in: TERM, TERMINFO, TERMINFO_DIRS and the
// charset of the locale's codeset (LC_ALL, LC_CTYPE, LANG), read without
// changing the program's own locale.
TerminalOptions LocalTerminalOptions(int in_fd, int out_fd);
// The name of that codeset ("UTF-8", "ANSI_X3.4-1968"); "" when unknown.
std::string LocalCodeset();

// Puts back a terminal that a program which has gone left in full-screen
// mode: its keypad, character set, colours, cursor and screen, as terminfo
// says for `type`. The terminal's modes are the caller's to restore.
void PutTerminalBack(int fd, const std::string& type);

// A key string a terminal sends and the PC key it stands for (keyboard.h).
using KeyString = std::pair<std::string, std::string>;

class Terminal {
 public:
  // Takes the terminal on these descriptors. nullptr when out_fd is not a
  // terminal (`why` empty), or when its type is unset, unknown or cannot
  // address the cursor (`why` says so, naming TERM); nothing has been drawn
  // then, and the descriptors are as they were.
  static std::unique_ptr<Terminal> Open(const TerminalOptions& options, std::string& why);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Sends what changed on the console since the last paint, and its bells.
  void Paint(Console& console);
  // The next paint sends every cell (after a resize or a shell).
  void InvalidateAll();
  // The terminal's owner says it is now this size (0 x 0: it reports none);
  // the next paint reads the size and sends every cell.
  void Resize(int rows, int cols);
  // A few words for this terminal's sysop, shown in a free stretch of the
  // status lines (painter.h) until taken away with an empty one; the
  // console is not touched.
  void SetHint(const std::string& hint);
  // Gives the terminal back in its normal mode, and takes it again.
  void Suspend();
  void Resume();
  // Puts the terminal back as it was; also done by the destructor.
  void Close();

  int InputFd() const;
  int OutputFd() const;
  // What terminfo says this terminal's keys send.
  std::vector<KeyString> KeyStrings() const;
  // The terminal's erase character as the sysop's shell had it (termios
  // VERASE), for the keyboard to read as Backspace.
  int EraseChar() const;
  Charset GetCharset() const;

  struct Impl;

 private:
  explicit Terminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
