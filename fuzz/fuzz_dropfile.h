// What the drop-file fuzz targets share: a private directory for the files,
// a file put and read back whole, a text file's lines with their ends, one
// read-and-write pass, the run of an input in which the door's own ends are
// expected and anything else aborts, the whole round trip of a text drop
// file, and the PCBOARD.DAT and user file the PCBOARD.SYS family reads.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/state/door_state.h"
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

// The lines of the file, up to `count`, as a reader of that many takes
// them, with the end each had.
inline platform::TextLines LinesWithEnds(const std::string& name, size_t count) {
  platform::TextLines text;
  if (!platform::KeptFile(PathOf(name)).TryReadLines(static_cast<int>(count), text)) abort();
  return text;
}

// What a writer made lines up with what its reader read: never a line more,
// one fewer only when the last was empty (a line the format writes only
// when it holds something), and each with the end it was read with.
inline void ExpectTheLinesRead(const platform::TextLines& read, const platform::TextLines& written) {
  const size_t n = written.lines.size();
  if (n > read.lines.size() || n + 1 < read.lines.size()) abort();
  if (n < read.lines.size() && read.lines.back().find_first_not_of(' ') != std::string::npos) abort();
  for (size_t i = 0; i < n; ++i) {
    if (written.ends[i] != read.ends[i]) abort();
  }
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

// A text drop file: its name, its reader and writer, and how many lines
// the format has.
struct TextDropFile {
  const char* name;
  void (*read)();
  void (*write)();
  size_t lines;
};

// Any bytes as the drop file are read and written back without a crash, with
// the lines the file had (ExpectTheLinesRead), and what the writer made is
// what it makes again from its own file: every line it rewrote is in the
// format's form, which reads as the value it was written from.
inline int FuzzTextDropFile(const TextDropFile& format, const uint8_t* data, size_t size) {
  fake::World world;
  Put(format.name, InputBytes(data, size));
  RunExpectingDoorEnds([&format] {
    const platform::TextLines read = LinesWithEnds(format.name, format.lines);
    ReadAndWrite(format.name, format.read, format.write);
    const std::string first = Get(format.name);
    ExpectTheLinesRead(read, LinesWithEnds(format.name, format.lines));
    ReadAndWrite(format.name, format.read, format.write);
    if (Get(format.name) != first) abort();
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
