// The sysop's function keys, acted on inside the line editor: every local
// key's code comes here once per pass. Nothing the caller sends reaches it.
// Also the local display switch (F9), which the chat uses as well.
#pragma once

namespace hingework {

// Performs the action of the key; true when the line editor must return at
// once (Esc ending a chat).
bool SysopKey(int code);

// The key means something to the sysop now, so a wait for one key leaves it
// to SysopKey: every key of the table, Esc only while in chat.
bool SysopClaims(int code);

// F9: blanks the sysop's terminal, or brings the console back on it with the
// status lines. The console goes on following the caller either way.
void ToggleLocalDisplay();

}  // namespace hingework
