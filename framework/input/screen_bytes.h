// Screen bytes passed through to both screens as they are, for the caller's
// terminal and the console to interpret alike: a screen file's, or ANSI the
// door holds in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hingework {

// Bytes go out in pieces of this size, the notices acted on between them.
constexpr size_t kScreenPieceSize = 256;

// Passes the bytes to the console (with the sysop's display off too) and to
// the caller's line, which may send pieces together; a key pressed on the
// sysop's keyboard meanwhile is swallowed. The caller's line is not flushed.
void PassScreenBytes(std::string_view bytes);
// The same for a block read from a screen file, which the console may keep
// instead of copying it.
void PassScreenBlock(std::string block);

// Shows ANSI from memory as a screen file is shown, then takes the tracked
// cursor from where the bytes left the console (row 23 at the lowest), so
// that the next text lands where the caller's terminal has its cursor.
void ShowScreenBytes(std::string_view bytes);

}  // namespace hingework
