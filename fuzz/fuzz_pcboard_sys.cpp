// Fuzzes the PCBOARD.SYS reader and writer: the input is the drop file, with
// a PCBOARD.DAT and a user file of three records beside it. Whatever the
// writer made must read and write back to the same bytes (the last-call date
// aside: its conversion is not idempotent for texts that are no date).
// Ending the program and the door's own failures are expected; anything else
// aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/door_state.h"
#include "framework/drop_files.h"
#include "platform/failure.h"
#include "tests/support/fake_platform.h"

namespace {

// A private directory for the files. It is not made current: libFuzzer
// reads and writes the corpus and its crash files by relative paths.
std::string work_dir;

void RemoveWorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(work_dir, ignored);
}

void Put(const std::string& name, const std::string& bytes) {
  std::ofstream(work_dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Get(const std::string& name) {
  std::ifstream in(work_dir + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Line 29 names the user file; line 78 asks for the sysop flag "X".
std::string PcboardDat() {
  std::string dat;
  for (int line = 1; line <= 119; ++line) {
    dat += line == 29 ? work_dir + "/USERS" : line == 78 ? "-1" : "0";
    dat += "\r\n";
  }
  return dat;
}

// Three records of every byte value in turn, so each field sees odd values.
std::string UserFile() {
  std::string users;
  for (int i = 0; i < 3 * 400; ++i) users += static_cast<char>((i * 37 + i / 400) & 0xFF);
  return users;
}

// Both files after a read and a write that keeps the session's figures.
std::string ReadAndWrite() {
  hingework::ResetDoorState();
  hingework::door.drop_file_path = work_dir + "/PCBOARD.SYS";
  hingework::ReadPcboardSys();
  hingework::door.minutes_left = hingework::door.minutes_left_at_start;
  hingework::WritePcboardSys();
  std::string users = Get("USERS");
  const size_t record = static_cast<size_t>(hingework::door.user_record - 1) * 400;
  users.replace(record + 87, 6, 6, ' ');  // the last-call date
  return Get("PCBOARD.SYS") + users;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // On tmpfs rewriting the files costs nothing.
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/hingework-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  work_dir = pattern;
  atexit(RemoveWorkDir);
  Put("PCBOARD.DAT", PcboardDat());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string users = UserFile();
  fake::World world;
  const std::string input(reinterpret_cast<const char*>(data), size);
  Put("PCBOARD.SYS", input);
  Put("USERS", users);
  try {
    const std::string first = ReadAndWrite();
    if (Get("PCBOARD.SYS").size() != input.size() || Get("USERS").size() != users.size()) abort();
    if (ReadAndWrite() != first) abort();
  } catch (const platform::ProgramEnd&) {
  } catch (const platform::DoorError&) {
  } catch (...) {
    abort();
  }
  return 0;
}
