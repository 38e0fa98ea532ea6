// RunDoorSession: a door's session inside whatever set the program up.
#include "framework/kit_call.h"
#include "framework/session/door_state.h"
#include "framework/session/error_sites.h"
#include "framework/session/startup.h"

namespace hingework {

std::string ShownDoorVersion(const DoorIdentity& identity) {
  return identity.version.empty() || identity.version[0] == ' ' ? identity.version : " " + identity.version;
}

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
  ReturnToBbs(false);
}

}  // namespace hingework
