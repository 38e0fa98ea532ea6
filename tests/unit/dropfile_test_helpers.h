// The GoogleTest side of the drop-file tests: fixture files, the failure a
// step throws, and the two ends every text format shares (a missing file,
// a write the disk cannot take), checked the same way for each reader and
// writer.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/ending/error_trap.h"
#include "framework/session/configuration_file.h"
#include "framework/state/door_state.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tests/support/dropfile_testing.h"
#include "tests/support/fake_platform.h"

namespace dropfile_testing {

// A file below tests/fixtures/dropfiles/, which must be there.
inline std::string DropFileFixture(const std::string& name) {
  const std::string path = std::string(HINGEWORK_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + name;
  const std::optional<std::string> bytes = FileBytes(path);
  EXPECT_TRUE(bytes.has_value()) << path;
  return bytes.value_or("");
}

// The bytes of a text file up to and including its nth line end: what a
// format of n lines gives back of a longer file; all of it when shorter.
inline std::string FirstLines(const std::string& bytes, int n) {
  size_t end = 0;
  for (int k = 0; k < n; ++k) {
    end = bytes.find('\n', end);
    if (end == std::string::npos) return bytes;
    ++end;
  }
  return bytes.substr(0, end);
}

// The DoorError the step throws; a step that does not fail is a failure.
inline platform::DoorError DoorErrorOf(void (*step)()) {
  try {
    step();
  } catch (const platform::DoorError& failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure";
  return {0, 0};
}

// One line of a full file changed: what the reader makes of it and which
// lines of the written file differ from the plain round trip.
struct LineCase {
  const char* name;
  int line;
  const char* text;
  std::function<void()> check;
  LineEdits written;  // lines that differ from the fixture's .after file
};

// A drop file that is not there: the message on row 19 during the pause,
// code 53 at the reader's site in the error log, and no file made.
inline void ExpectMissingFileEndsWithCode53(fake::World& world, const fake::TempDir& dir, const std::string& name,
                                            void (*read)(), int16_t site) {
  hingework::door.drop_file_path = dir.path() + "/" + name;
  std::string shown;
  WatchRowAtFirstWait(world, shown);
  EXPECT_THROW(hingework::ReadShowingFailures(read), platform::ProgramEnd);
  EXPECT_EQ(shown.substr(19, 27), "Error reading System File!!");
  platform::Clock& clock = platform::clock();
  EXPECT_EQ(dir.Read(hingework::kErrorLogName),
            hingework::ErrorLogLine(53, site, platform::DateText(clock.Today()), platform::TimeText(clock.Now()),
                                    hingework::door.drop_file_path) +
                "\r\n");
  EXPECT_FALSE(platform::FileExists(hingework::door.drop_file_path));
}

// A write that runs past a file-size limit of `limit` bytes fails as a full
// disk does, at the writer's site, and leaves the file as it was.
inline void ExpectFullDiskLeavesTheFile(const fake::TempDir& dir, const std::string& name, const std::string& original,
                                        void (*write)(), int16_t site, rlim_t limit = 16) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  platform::DoorError failure{};
  try {
    write();
  } catch (const platform::DoorError& error) {
    failure = error;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);
  EXPECT_EQ(failure.code, platform::code::kDiskFull);
  EXPECT_EQ(failure.site, site);
  EXPECT_EQ(dir.Read(name), original);
}

}  // namespace dropfile_testing
