// An empty text drop file (a BBS that crashed while writing it) is no caller:
// every text format refuses it as a missing file and leaves it exactly as it
// was, while a short file and a one-line file without a line end are read.
#include <gtest/gtest.h>

#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/session/door_state.h"
#include "framework/session/error_sites.h"
#include "framework/session/error_trap.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/unit/dropfile_test_helpers.h"

using namespace hingework;
using namespace dropfile_testing;

namespace {

struct Format {
  const char* name;
  void (*read)();
  int16_t site;
};

constexpr Format kFormats[] = {
    {"DOOR.SYS", ReadDoorSys, site::kReadDoorSys},          {"CALLINFO.BBS", ReadCallinfoBbs, site::kReadCallinfo},
    {"DORINFO1.DEF", ReadDorinfoDef, site::kReadDorinfo},   {"SFDOORS.DAT", ReadSfdoorsDat, site::kReadSfdoors},
    {"TRIBBS.SYS", ReadTribbsSys, site::kReadTribbs},       {"GTUSER.BBS", ReadGtuserBbs, site::kReadGtuser},
    {"USERINFO.DAT", ReadUserinfoDat, site::kReadUserinfo},
};

TEST(EmptyDropFile, IsRefusedAsAMissingOneAndLeftAsItWas) {
  const char* contents[] = {"", "\r\n", "   \r\n  \r\n\n", "\x1a", "\r\n\x1aJOHN DOE\r\n", "  "};
  for (const Format& format : kFormats) {
    for (const std::string bytes : contents) {
      SCOPED_TRACE(std::string(format.name) + " holding " + testing::PrintToString(bytes));
      fake::World world;
      fake::TempDir dir;
      door.drop_file_path = dir.Write(format.name, bytes);
      std::string shown;
      WatchRowAtFirstWait(world, shown);
      int status = -1;
      try {
        format.read();
      } catch (const platform::ProgramEnd& end) {
        status = end.exit_code;
      }
      EXPECT_EQ(status, exit_status::kDropFile);
      EXPECT_EQ(shown.substr(19, 27), "Error reading System File!!");
      platform::Clock& clock = platform::clock();
      EXPECT_EQ(dir.Read(kErrorLogName), ErrorLogLine(53, format.site, platform::DateText(clock.Today()),
                                                      platform::TimeText(clock.Now()), door.drop_file_path) +
                                             "\r\n");
      EXPECT_EQ(dir.Read(format.name), bytes);
    }
  }
}

TEST(EmptyDropFile, OneLineWithoutALineEndIsNotEmpty) {
  fake::World world;
  fake::TempDir dir;
  world.clock.SetTime(10, 0, 0);
  door.drop_file_path = dir.Write("GTUSER.BBS", "A JOHN DOE X 19200,2400 ANSI 01-15-94 60 45 09:50");
  ReadGtuserBbs();
  EXPECT_EQ(door.user_name, "JOHN DOE");
  door.drop_file_path = dir.Write("DOOR.SYS", "COM1:");
  ReadDoorSys();
  EXPECT_EQ(door.com_port, 1);
}

}  // namespace
