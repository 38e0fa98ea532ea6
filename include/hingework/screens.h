// Hingework for door authors: screen files, plain text or ANSI art in CP437,
// passed to the caller byte for byte. They are looked for in the directory
// --screens names, else in the working directory, ignoring case.
#pragma once

#include <string>

namespace hingework {

// Shows the screen file; with `pause`, asks for Enter afterwards. A missing
// file shows "File not found!" and returns.
void ShowFile(const std::string& name, bool pause = false);

}  // namespace hingework
