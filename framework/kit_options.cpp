// A door's own options: its identity's table for the parser, and the values
// the command line gave them.
#include "framework/kit_call.h"
#include "framework/session/set_up_check.h"
#include "framework/state/door_options.h"
#include "framework/state/options.h"
#include "hingework/options.h"

namespace hingework {

void TakeDoorOptions(const DoorIdentity& identity) {
  std::vector<DoorOptionRow> rows;
  for (const DoorOption& option : identity.options) rows.push_back({option.name, option.value, option.help});
  SetDoorOptions(std::move(rows));
  CheckScreens(identity.screens);
}

std::optional<std::string> OptionValue(std::string_view name) {
  return KitCall([name]() -> std::optional<std::string> {
    std::optional<std::string> value;
    for (const auto& [given, text] : Options().door_values) {
      if (given == name) value = text;
    }
    return value;
  });
}

}  // namespace hingework
