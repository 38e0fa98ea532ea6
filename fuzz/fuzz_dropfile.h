// What the drop-file fuzz targets share: a private directory for the files,
// a file put and read back whole, the CR LF lines of what a writer made, one
// read-and-write pass, the run of an input in which the door's own ends are
// expected and anything else aborts, the whole round trip of a text drop
// file, and the PCBOARD.DAT and user file the PCBOARD.SYS family reads.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/session/door_state.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "tests/support/dropfile_testing.h"
#include "tests/support/fake_platform.h"

namespace fuzz_dropfile {

using dropfile_testing::Lines;

// A private directory for the files. It is not made current: libFuzzer
// reads and writes the corpus and its crash files by relative paths.
inline std::string work_dir;

inline void RemoveWorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(work_dir, ignored);
}

// On tmpfs where there is one: rewriting and syncing the files costs nothing.
inline void MakeWorkDir() {
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/hingework-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  work_dir = pattern;
  atexit(RemoveWorkDir);
}

inline std::string PathOf(const std::string& name) { return work_dir + "/" + name; }

inline void Put(const std::string& name, const std::string& bytes) {
  std::ofstream(PathOf(name), std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Get(const std::string& name) { return dropfile_testing::FileBytes(PathOf(name)).value_or(""); }

inline std::string InputBytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The lines of a written file; every line must end with CR LF.
inline Lines CrLfLines(const std::string& text) {
  if (!dropfile_testing::EveryLineEndsWithCrlf(text)) abort();
  return dropfile_testing::SplitCrlf(text);
}

// A fresh session on the drop file `name`: the reader, the time left as it
// came, the writer.
inline void ReadAndWrite(const std::string& name, void (*read)(), void (*write)()) {
  hingework::ResetDoorState();
  hingework::door.drop_file_path = PathOf(name);
  read();
  hingework::door.minutes_left = hingework::door.minutes_left_at_start;
  write();
}

// Ending the program and the door's own failures are expected; anything
// else aborts.
template <typename Checks>
void RunExpectingDoorEnds(Checks checks) {
  try {
    checks();
  } catch (const platform::ProgramEnd&) {
  } catch (const platform::DoorError&) {
  } catch (...) {
    abort();
  }
}

// A text drop file whose written form must read and write back to the same
// lines.
struct TextDropFile {
  const char* name;
  void (*read)();
  void (*write)();
  std::vector<size_t> line_counts;           // what the writer may write; the last is the format's own
  size_t unstable_line = std::string::npos;  // from 0; a rule that is not idempotent
};

// The lines a reader of `count` lines takes from the file.
inline size_t LinesIn(const std::string& name, size_t count) {
  return platform::ReadTextLines(PathOf(name), static_cast<int>(count)).size();
}

// Any bytes as the drop file are read and written back without a crash, as
// one of the line counts ended with CR LF, or as many as the file had when
// that is fewer (a line the file lacked is never added), and what the
// writer made reads and writes back to the same lines.
inline int FuzzTextDropFile(const TextDropFile& format, const uint8_t* data, size_t size) {
  fake::World world;
  Put(format.name, InputBytes(data, size));
  auto pass = [&format] {
    ReadAndWrite(format.name, format.read, format.write);
    return CrLfLines(Get(format.name));
  };
  RunExpectingDoorEnds([&] {
    const size_t had = LinesIn(format.name, format.line_counts.back());
    const Lines first = pass();
    const bool listed =
        std::find(format.line_counts.begin(), format.line_counts.end(), first.size()) != format.line_counts.end();
    if (first.size() > had || (!listed && first.size() != had)) abort();
    const Lines second = pass();
    if (second.size() != first.size()) abort();
    for (size_t i = 0; i < first.size(); ++i) {
      if (i != format.unstable_line && first[i] != second[i]) abort();
    }
  });
  return 0;
}

// A PCBOARD.DAT of 119 lines: line 29 names the user file in the work
// directory; line 78 asks for the sysop flag "X".
inline std::string PcboardDat(const std::string& line_end) {
  std::string dat;
  for (int line = 1; line <= 119; ++line) {
    dat += line == 29 ? work_dir + "/USERS" : line == 78 ? "-1" : "0";
    dat += line_end;
  }
  return dat;
}

// Three 400-byte user records of every byte value in turn, so each field
// sees odd values.
inline std::string PatternedUserFile() {
  std::string users;
  for (int i = 0; i < 3 * 400; ++i) users += static_cast<char>((i * 37 + i / 400) & 0xFF);
  return users;
}

}  // namespace fuzz_dropfile
