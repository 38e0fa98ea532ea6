// The door's option table.
#include "framework/state/door_options.h"

#include <utility>

namespace hingework {

namespace {
std::vector<DoorOptionRow> rows_of_the_door;
}  // namespace

void SetDoorOptions(std::vector<DoorOptionRow> rows) { rows_of_the_door = std::move(rows); }

const std::vector<DoorOptionRow>& DoorOptions() { return rows_of_the_door; }

// Names match exactly, case included, and the first of two equal rows wins. The pointer leads into
// the table, so SetDoorOptions leaves an older one dangling.
const DoorOptionRow* FindDoorOption(const std::string& name) {
  for (const DoorOptionRow& row : rows_of_the_door) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace hingework
