// The sysop's function keys, acted on inside the line editor: every local
// key's code comes here once per pass. Nothing the caller sends reaches it.
// Also the local display switch (F9), which the chat uses as well.
#pragma once

namespace hingework {

// Performs the action of the key; true when the line editor must return at
// once (Esc ending a chat).
bool SysopKey(int code);

// F9: blanks the sysop's terminal, or brings the console back on it with the
// status lines. The console goes on following the caller either way.
void ToggleLocalDisplay();

}  // namespace hingework
