// The framework's own name and version, for --version and the installed
// package's checks.
#pragma once

namespace hingework {

inline constexpr const char* kFrameworkName = "Hingework";
inline constexpr const char* kFrameworkVersion = "1.1";

}  // namespace hingework
