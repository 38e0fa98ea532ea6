// The door authors' calls around the session's end: a door whose catch (...)
// takes the end gets none of its calls back, and the program ends with the
// status of the end it took.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "framework/dropfiles/drop_files.h"
#include "framework/ending/error_trap.h"
#include "framework/ending/session_end.h"
#include "framework/state/door_state.h"
#include "hingework/hingework.h"
#include "platform/failure.h"
#include "platform/signals.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/fake_platform.h"

using namespace hingework;

namespace {

class KitEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    world.StartRemoteSession();
    door.door_name = "ZENTHARO";
    door.drop_file_path = dir.Write("DOOR.SYS", fixtures::DoorSys({}));
    ReadDoorSys();
    NoteDropFileRead();
    dir.Write("DOOR.SYS", "");
  }
  fake::World world;
  fake::TempDir dir;
};

TEST_F(KitEnd, ACatchAllTakesTheEndButGetsNoCallBack) {
  struct Case {
    const char* what;
    std::function<void(fake::World&)> end;
    int status;
    bool written_back;
  };
  const Case cases[] = {
      {"the door hands the caller back", [](fake::World&) { ReturnToBbs(false); }, exit_status::kOrdinary, true},
      {"the caller hangs up while asked",
       [](fake::World& w) {
         w.line.HangUpAt(w.In(1000));
         (void)Ask();
       },
       exit_status::kOrdinary, true},
      {"SIGTERM while asked",
       [](fake::World&) {
         platform::SimulateTerminate();
         (void)Ask();
       },
       exit_status::kOrdinary, true},
      {"a failure inside a call",
       [](fake::World& w) {
         w.line.on_send = [](std::string_view) { platform::Fail(platform::code::kDeviceIoError); };
         Write("x");
       },
       exit_status::kRunTime, false},
      {"an exception inside a call",
       [](fake::World& w) {
         w.line.on_send = [](std::string_view) { throw std::bad_alloc(); };
         Write("x");
       },
       exit_status::kRunTime, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSessionEnd();
    NoteDropFileRead();
    platform::ResetSignalFlags();
    world.line.Open({});
    world.line.HangUpAt(-1);
    world.line.on_send = nullptr;
    world.line.sent.clear();
    world.process.diagnostics.clear();
    dir.Write("DOOR.SYS", "");
    dir.Write("HINGWK.ERR", "");

    int returned = 0;
    const int status = RunUnderErrorTrap([&] {
      try {
        c.end(world);
      } catch (...) {
      }
      // What a door that swallowed the end might do next.
      for (int i = 0; i < 3; ++i) {
        try {
          Write("still here", {.newline = true});
          ++returned;
          (void)Ask();
          ++returned;
          (void)MinutesLeft();
          ++returned;
        } catch (...) {
        }
      }
      ReturnToBbs(false);  // as RunDoor does once the flow returns
    });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(world.line.sent.find("still here"), std::string::npos);
    EXPECT_EQ(dir.Read("DOOR.SYS").empty(), !c.written_back);
    // A failure is told once, however often the door calls afterwards.
    EXPECT_EQ(world.process.diagnostics.size(), c.status == exit_status::kRunTime ? 1u : 0u);
  }
}

// A door's object whose destructor calls the kit while the end unwinds
// the flow: the call does nothing, and the end goes on out.
TEST_F(KitEnd, ACallFromADestructorWhileTheEndUnwindsDoesNothing) {
  struct SaysGoodbye {
    SaysGoodbye() = default;
    SaysGoodbye(const SaysGoodbye&) = delete;
    SaysGoodbye& operator=(const SaysGoodbye&) = delete;
    ~SaysGoodbye() { Write("goodbye from a destructor"); }
  };
  const int status = RunUnderErrorTrap([] {
    SaysGoodbye guard;
    ReturnToBbs(false);
  });
  EXPECT_EQ(status, exit_status::kOrdinary);
  EXPECT_EQ(world.line.sent.find("goodbye from"), std::string::npos);
  EXPECT_EQ(dir.Read("DOOR.SYS").substr(0, 7), "COM1:\r\n");
}

}  // namespace
