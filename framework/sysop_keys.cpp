// The sysop-key dispatcher.
#include "framework/sysop_keys.h"

namespace hingework {

bool SysopKey(int /*code*/) { return false; }

}  // namespace hingework
