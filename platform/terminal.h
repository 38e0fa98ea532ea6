// The sysop's terminal, when the session has one: the console's cells are
// painted there (CP437 mapped to Unicode, only changed cells sent), and its
// keys are read (keyboard_tty.h, on InputFd() with KeyStrings() and
// EraseChar()). Curses lives behind this header alone; the painting itself is
// a pure function of the previous and the current cells (painter.h).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Console;

// A key string a terminal sends and the PC key it stands for (keyboard.h).
using KeyString = std::pair<std::string, std::string>;

class Terminal {
 public:
  // Takes the terminal on these descriptors; nullptr when out_fd is not a
  // terminal or its type is unknown.
  static std::unique_ptr<Terminal> Open(int in_fd, int out_fd);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Sends what changed on the console since the last paint, and its bells.
  void Paint(Console& console);
  // The next paint sends every cell (after a resize or a shell).
  void InvalidateAll();
  // Gives the terminal back in its normal mode, and takes it again.
  void Suspend();
  void Resume();
  // Puts the terminal back as it was; also done by the destructor.
  void Close();

  int InputFd() const;
  // What terminfo says this terminal's keys send.
  std::vector<KeyString> KeyStrings() const;
  // The terminal's erase character as the sysop's shell had it (termios
  // VERASE), for the keyboard to read as Backspace.
  int EraseChar() const;

  struct Impl;

 private:
  explicit Terminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
