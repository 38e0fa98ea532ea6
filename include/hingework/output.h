// Hingework for door authors: what the caller and the sysop see. Every text
// goes to the caller's line and the sysop's console at once, at a position
// the framework tracks (rows 1 to 23; rows 24 and 25 are the sysop's status
// lines), in the PC colours: foreground 0-15, background 0-7.
//
//   hingework::Write("Welcome!", {.fg = 14, .row = 12, .centre = true, .newline = true});
//   hingework::Write("{Yellow{ and ^red^ spans", {.markup = true});
#pragma once

#include <string_view>

namespace hingework {

enum class TextCase { kAsIs, kUpper, kLower };

// Name the fields in this order (designated initialisers follow it).
struct WriteOptions {
  int fg = 15;
  int bg = 0;
  int row = 0;           // 1-23; 0 keeps the current row
  int col = 0;           // 1-80; 0 keeps the current column
  bool centre = false;   // centred on the 80 columns (over col)
  bool newline = false;  // a line end after the text
  bool blink = false;
  bool bell = false;  // a BEL to the caller after the text
  TextCase text_case = TextCase::kAsIs;
  // Colour-code markup: ~ ` @ ^ | { } open and close a span of light blue,
  // light green, light cyan, light red, light magenta, yellow, white; "*"
  // before a span darkens it, "%" makes it blink.
  bool markup = false;
};

// Writes one piece of text to both screens.
void Write(std::string_view text, const WriteOptions& options = {});

// `count` line ends on both screens.
void NewLine(int count = 1);

// Clears both screens to the background colour; the cursor goes home.
void Clear(int bg = 0);

// Colour on or off for the caller from here on, as Caller().colour then
// says (a caller without colour gets white on black whatever is asked). The
// drop file is written back with the setting at the session's end, so a door
// that turns colour on for itself puts the caller's own back before it
// hands the caller back.
void SetColour(bool on);

}  // namespace hingework
