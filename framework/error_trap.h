// The error trap and the error log. Every run-time failure of the door ends
// here: shown on the local screen under the "ERROR!" banner, appended as one
// line to "HINGWK.ERR", and the program ends without a write-back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hingework {

// The error log's name, in the current directory.
inline constexpr const char* kErrorLogName = "HINGWK.ERR";

// Shows and logs the failure, then ends the program (exit code 0).
[[noreturn]] void ReportError(int16_t code, int16_t site);

// The log line for a failure at the given date and time texts.
std::string ErrorLogLine(int16_t code, int16_t site, const std::string& date, const std::string& time);

// Runs the door under the one trap: a failure anywhere is reported by
// ReportError; a program end becomes the exit code. Returns the exit code.
int RunUnderErrorTrap(const std::function<void()>& door_main);

}  // namespace hingework
