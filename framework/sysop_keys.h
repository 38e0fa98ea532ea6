// The sysop's function keys, acted on inside the line editor: every local
// key's code comes here once per pass. Nothing the caller sends reaches it.
#pragma once

namespace hingework {

// Performs the action of the key; true when the line editor must return at
// once (Esc ending a chat).
bool SysopKey(int code);

}  // namespace hingework
