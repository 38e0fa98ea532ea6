// Hingework for door authors: screen files, plain text or ANSI art in CP437,
// passed to the caller byte for byte. They are looked for in the directory
// --screens names, else in the working directory, ignoring case.
#pragma once

#include <concepts>
#include <string>

namespace hingework {

struct ShowOptions {
  bool pause = false;  // asks for Enter once the file is shown
};

// Shows the screen file: true when it was there. A missing file shows
// "File not found!" for two seconds and returns false.
//
//   if (!hingework::ShowFile("NEWS", {.pause = true})) hingework::ShowFile("MENU");
bool ShowFile(const std::string& name, const ShowOptions& options = {});

// Kit 1.0's form: ShowFile(name, true) is ShowFile(name, {.pause = true}). A
// bool alone (so that ShowFile(name, {}) is the default options, not false).
template <std::same_as<bool> Pause>
bool ShowFile(const std::string& name, Pause pause) {
  return ShowFile(name, ShowOptions{.pause = pause});
}

}  // namespace hingework
