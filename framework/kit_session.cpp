// RunDoorSession: a door's session inside whatever set the program up.
#include "framework/kit_call.h"
#include "framework/session/startup.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"

namespace hingework {

std::string ShownDoorVersion(const DoorIdentity& identity) {
  return identity.version.empty() || identity.version[0] == ' ' ? identity.version : " " + identity.version;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the flow, then what runs before it, a default
void RunDoorSession(const DoorIdentity& identity, const std::function<void()>& flow,
                    const std::function<void()>& probed) {
  TakeDoorOptions(identity);
  door.door_name = identity.name;
  door.door_version = ShownDoorVersion(identity);
  DoorStartup();
  DetectAnsi();
  if (probed) probed();
  platform::ErrorSite site(site::kViewer);  // the door's own steps
  ActOnNotices();
  flow();
  // A flow that caught its session's end and returned ends with it.
  if (SessionEndedWith() >= 0) throw platform::ProgramEnd{SessionEndedWith()};
  ReturnToBbs({.goodbye = false});
}

}  // namespace hingework
