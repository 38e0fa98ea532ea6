// The door's own options, as its identity declares them: the command-line
// parser takes them beside the framework's and keeps their values in the
// CommandLine; --help lists them.
#pragma once

#include <string>
#include <vector>

namespace hingework {

struct DoorOptionRow {
  std::string name;   // "--range"
  std::string value;  // empty: takes none
  std::string help;
};

void SetDoorOptions(std::vector<DoorOptionRow> rows);
const std::vector<DoorOptionRow>& DoorOptions();
// The row of that name; null when the door has none.
const DoorOptionRow* FindDoorOption(const std::string& name);

}  // namespace hingework
