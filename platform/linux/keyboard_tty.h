// The sysop's keyboard on a terminal: bytes read from its descriptor without
// blocking, decoded to PC keys (key_decoder.h). The descriptor belongs to the
// terminal; the keyboard only reads it.
#pragma once

#include <vector>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace platform {

class TtyKeyboard : public Keyboard {
 public:
  TtyKeyboard(int fd, const std::vector<KeyString>& terminfo_keys, int erase_char, Charset charset);

  // One key or "". A partial sequence may keep it waiting up to
  // kEscapeWaitMs for the rest.
  std::string ReadKey() override;
  // The descriptor; -1 once the terminal has gone (end of file or EIO), so a
  // wait does not spin on a hung-up terminal.
  int PollFd() const override;

 private:
  // Feeds what the descriptor has, waiting up to `timeout_ms` for it.
  void ReadAvailable(int timeout_ms);

  int fd_;
  bool gone_ = false;
  KeyDecoder decoder_;
};

}  // namespace platform
