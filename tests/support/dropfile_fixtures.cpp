/*
 * Hands the line edits straight to the framework's fake DOOR.SYS builder.
 */
#include "tests/support/dropfile_fixtures.h"

#include "framework/testing/drop_file_texts.h"

namespace fixtures {

std::string DoorSys(const std::map<int, std::string>& lines) { return fake::DoorSysText(lines); }

}  // namespace fixtures
