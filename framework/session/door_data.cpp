// DataDirectoryPath and DataDirectoryReport.
#include "framework/session/door_data.h"

#include "framework/state/command_line.h"
#include "framework/state/door_state.h"
#include "framework/state/options.h"
#include "platform/files.h"
#include "platform/shared_file.h"

namespace hingework {

// Picks the directory for the door's shared files and words the result for the set-up check, which
// tests the same path the door would use.
std::string DataDirectoryPath() {
  if (!Options().door_data.empty()) return Options().door_data;
  // Tested before the configuration path is used, since a first word of LOCAL would otherwise be
  // resolved as a file name.
  if (LocalTestSession()) return "data";
  return platform::ParentDirectory(platform::ResolvePath(ConfigurationPath(door.command_line))) + "/data";
}

std::string DataDirectoryReport() {
  const std::string path = DataDirectoryPath();
  if (platform::DirectoryUsable(path)) return "door data: " + path;
  return "note: the door's data directory " + path +
         " cannot be made or written here: set --door-data DIR to one the door may write in";
}

}  // namespace hingework
