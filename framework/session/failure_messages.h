// The door's fixed vocabulary of failures: the message shown for each code.
#pragma once

#include <string>

namespace hingework {

// "Undefined error" for a code outside the table.
const char* FailureMessage(int code);

}  // namespace hingework
