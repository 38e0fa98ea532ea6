// The door's fixed vocabulary of failures: the message shown for each code.
#pragma once

#include <string>

namespace hingework {

// "Undefined error" for a code outside the table.
const char* FailureMessage(int code);

// The message and what it leaves unsaid: "Input Past End: needs 4 lines,
// has 2"; the message alone when `reason` is empty.
std::string FailureWords(int code, const std::string& reason);

}  // namespace hingework
