// The screen-file viewer: a file's bytes passed through unchanged to both
// screens in 256-byte pieces, so the caller's terminal interprets its ANSI.
#pragma once

#include <string>

#include "hingework/screens.h"

namespace hingework {

// Shows the file named (blanks trimmed; no extension added), in the screens
// directory, and says whether it was there: a missing file says
// "File not found!". A file that ends in a SAUCE record is shown up to the
// Ctrl-Z before it.
bool DisplayFile(const std::string& name, const ShowOptions& options);

// Where a screen file of that name is: in the --screens directory, else in
// the working directory.
std::string ScreenFilePath(const std::string& name);

}  // namespace hingework
