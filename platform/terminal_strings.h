// Terminfo's string language, as the painter needs it without curses: the
// parameter expander of cursor addressing and colours, and padding ($<n>),
// which becomes pad characters by the rules curses's tputs follows or goes
// away, and is never written as it stands.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Expands a terminfo parameterised string with up to two parameters (the
// subset cursor addressing and colours use). Padding is left in place, for
// WithPadding. Any string gives a defined result, for the entry may be the
// sysop's own: arithmetic wraps round as 32-bit two's complement, a division
// or remainder by 0 is 0, and a number is never printed wider than 64.
std::string ExpandParameters(std::string_view cap, int p1, int p2 = 0);

// What a terminal's padding costs, from its terminfo entry and line speed.
struct Padding {
  int baud = 0;               // the terminal's output speed, bits a second
  int from_baud = -1;         // pb: no padding below this speed; -1 absent
  bool flow_control = false;  // xon: flow control makes padding needless
  bool no_filler = false;     // npc: the terminal has no pad character
  char filler = '\0';         // pad, else NUL
};

// `cap` with each $<ms[*][/]> replaced: pad characters for that long at the
// terminal's speed where padding applies (always when marked /, times
// `affected` lines when marked *), otherwise nothing, and never more than
// 5 s of them in all. A terminal without a pad character would need a pause
// instead; the door never stalls for one.
std::string WithPadding(std::string_view cap, const Padding& padding, int affected = 1);

}  // namespace platform
