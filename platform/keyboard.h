// The sysop's keyboard: keys as a PC keyboard gives them. A key is an empty
// string (nothing waiting), one character, or NUL followed by the PC scan
// code for an extended key (arrows, Home, F1-F12, Alt-letters).
#pragma once

#include <string>

namespace platform {

// Scan codes of the extended keys the door knows.
namespace scan {
constexpr unsigned char kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F;
constexpr unsigned char kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
constexpr unsigned char kHome = 0x47, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D;
constexpr unsigned char kEnd = 0x4F, kDown = 0x50, kPageDown = 0x51, kInsert = 0x52, kDelete = 0x53;
constexpr unsigned char kAltX = 0x2D, kAltN = 0x31;
// No key of a keyboard: an attached sysop's terminal has let go (a detach of
// any kind), given once by the keyboard that had it.
constexpr unsigned char kLetGo = 0xFF;
}  // namespace scan

inline std::string ExtendedKey(unsigned char scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key, without waiting; "" when none.
  virtual std::string ReadKey() = 0;
  // A descriptor that becomes readable when keys arrive, or -1 for none.
  virtual int PollFd() const = 0;
  // The door is about to block: the next ReadKey must look at the
  // descriptor again, though it found nothing a moment ago.
  virtual void WillWait() {}
};

// A keyboard that never has a key: a headless node.
class NoKeyboard : public Keyboard {
 public:
  std::string ReadKey() override { return {}; }
  int PollFd() const override { return -1; }
};

}  // namespace platform
