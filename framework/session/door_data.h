// Where a door keeps the files every node shares (hingework/data.h), as
// start-up's command line and configuration path say, for the kit's calls
// and for --check.
#pragma once

#include <string>

namespace hingework {

// --door-data, else `data` beside the configuration file (in the working
// directory for a local test session); made or not.
std::string DataDirectoryPath();

// For --check: "door data: DIR", or a note that the door cannot keep one
// there and --door-data should name one.
std::string DataDirectoryReport();

}  // namespace hingework
