// The screen-file viewer: a file's bytes passed through unchanged to both
// screens in 256-byte pieces, so the caller's terminal interprets its ANSI.
#pragma once

#include <string>

namespace hingework {

// Shows the file named (blanks trimmed; no extension added), in the screens
// directory; pause 1 asks for Enter afterwards. A missing file says
// "File not found!". A file that ends in a SAUCE record is shown up to the
// Ctrl-Z before it.
void DisplayFile(const std::string& name, int pause);

// Where a screen file of that name is: in the --screens directory, else in
// the working directory.
std::string ScreenFilePath(const std::string& name);

}  // namespace hingework
