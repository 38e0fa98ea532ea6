// The one door state.
#include "framework/state/door_state.h"

namespace hingework {

DoorState door;

void ResetDoorState() { door = DoorState{}; }

}  // namespace hingework
