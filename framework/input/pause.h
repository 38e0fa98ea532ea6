// The press-Enter pause: a prompt on the bottom row of the text area, wiped
// again afterwards for an ANSI caller so the screen above stays as it was.
#pragma once

namespace hingework {

void PauseForEnter();

}  // namespace hingework
