// Colour-code markup and its ANSI translation. Seven code characters open
// and close coloured spans; "*" before a span darkens it and "%" makes it
// blink. ExpandMarkup turns a marked-up text into the coloured text (ANSI
// sequences in place of the markup) and the plain copy (markup removed).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "hingework/output.h"

namespace hingework {

// The foreground part (ESC + piece) and the background part of a colour
// prefix; white on black whatever is asked without colour_mode.
std::pair<std::string, std::string> AnsiColour(int fg, int bg);

// The 10-byte prefix for (fg, bg): both parts of AnsiColour joined.
std::string ColourPrefix(int fg, int bg);

// The blinking form of the prefix for colour c: a bright colour is sent as
// the bold prefix followed by the same prefix with intensity digit 5; a dark
// one as the single prefix with 5 in place of 0.
std::string BlinkPrefix(int c, int bg);

// ESC [0m.
std::string ResetSequence();

// Removes the modifier combinations from a plain copy, in place. The loop
// bound is the length at entry, although the text shrinks; texts rely on
// the exact result, whose length drives centring.
void StripMarkupModifiers(std::string& text, int start);

// A text as the writer sends it: with colour, and its plain copy.
struct MarkedUpText {
  std::string coloured;
  std::string plain;
};

// Expands the spans of the coloured text and removes their code characters
// from the plain copy; the writer's fg, bg and blink are the base colour.
void ExpandMarkup(MarkedUpText& text, const WriteOptions& base);

}  // namespace hingework
