// The screen-file viewer: a file's bytes passed through unchanged to both
// screens in 256-byte pieces, so the caller's terminal interprets its ANSI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hingework/screens.h"

namespace hingework {

// Shows the file named (blanks trimmed; no extension added), in the screens
// directory, and says whether it was there: a missing file says
// "File not found!". A file that ends in a SAUCE record is shown up to the
// Ctrl-Z before it.
bool DisplayFile(const std::string& name, const ShowOptions& options);

// Where the screens are, and why there.
struct ScreensPlace {
  enum class Why : uint8_t {
    kOption,                  // --screens
    kWorkingDirectory,        // it holds MENU
    kConfigurationDirectory,  // the working directory does not, it does
    kInstalled,               // neither does; the door's installed screens do
    kNone,                    // none of them does: the working directory
  };
  std::string directory;  // "" for the working directory
  Why why = Why::kNone;
};

// --screens when given. Else the first of these that holds a regular file
// MENU (in any case), where a sysop puts the screens: the working
// directory, the configuration file's directory, the door's installed
// screens (share/<door>/screens of the prefix it was built for, or the
// `installed` directories given); the working directory when none does.
ScreensPlace FindScreens();
ScreensPlace FindScreens(const std::vector<std::string>& installed);

// The door's installed screens directories, in the order they are tried.
std::vector<std::string> InstalledScreens();

// Where a screen file of that name is: in the directory FindScreens gives.
std::string ScreenFilePath(const std::string& name);

}  // namespace hingework
