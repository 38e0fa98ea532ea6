// The sysop's function keys, acted on inside the line editor: every local
// key's code comes here once per pass. Nothing the caller sends reaches it.
// Also the local display switch (F9), which the chat uses as well.
#pragma once

namespace hingework {

// Performs the action of the key; true when the line editor must return at
// once (Esc ending a chat).
bool SysopKey(int code);

// F9: blanks the local screen, or brings it back with the status lines.
void ToggleLocalDisplay();

// The local console as the blanked display leaves it: all 25 rows clear in
// grey on black, the window over all of them.
void BlankLocalConsole();

}  // namespace hingework
