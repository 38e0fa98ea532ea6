// Text from a drop file, a configuration file, the file system or another
// process, made safe for where the door prints it outside the console (its
// standard output and error, the error log, --nodes): no control byte
// passes, so a caller's name cannot clear the sysop's screen, set a window
// title or put a command on the clipboard. Every control becomes '?'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal_glyphs.h"

namespace platform {

enum class TextKind : uint8_t {
  // A caller's name or another field as a drop file holds it, in CP437:
  // beyond ASCII it is shown in UTF-8 where the charset is UTF-8.
  kCp437,
  // A path, or text the door made: its UTF-8 characters as they are.
  kName,
};

// C0 controls, DEL and C1 controls (raw or in UTF-8 form) become '?'. A
// charset that is not UTF-8 gets printable ASCII only, as the sysop's
// terminal does: an 8-bit terminal reads 0x80-0x9F as controls.
std::string ShownText(std::string_view text, TextKind kind, Charset charset);

// The same for this program's own terminal: the charset of its locale.
std::string ShownHere(std::string_view text, TextKind kind);

}  // namespace platform
