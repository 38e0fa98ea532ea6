// Fuzzes the USERS.SYS reader and writer: the input is USERS.SYS, with a
// PCBOARD.SYS for a caller on user record 2, a PCBOARD.DAT and a user file
// of three records beside it. Every file keeps its length, and whatever the
// writer made must read and write back to the same bytes. Ending the program
// and the door's own failures are expected; anything else aborts.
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

std::string PcboardSys() {
  std::string record(128, ' ');
  record.replace(0, 13, "-1 0-1 0 -1YA");
  record.replace(18, 5, "19200");
  record.replace(23, 2, std::string{2, 0});  // user record 2
  record.replace(56, 5, "10:00");
  record.replace(63, 2, std::string{100, 0});
  record.replace(109, 3, std::string{60, 0, 1});  // minutes left, node
  record[125] = '1';
  return record;
}

// Line 29 names the user file; line 78 asks for the sysop flag "X".
std::string PcboardDat() {
  std::string dat;
  for (int line = 1; line <= 119; ++line) {
    dat += line == 29 ? work_dir + "/USERS" : line == 78 ? "-1" : "0";
    dat += "\n";
  }
  return dat;
}

// Three records of every byte value in turn; record 2 has a date at 87.
std::string UserFile() {
  std::string users;
  for (int i = 0; i < 3 * 400; ++i) users += static_cast<char>((i * 37 + i / 400) & 0xFF);
  users.replace(400 + 87, 6, "940115");
  return users;
}

std::string ReadAndWrite() {
  hingework::ResetDoorState();
  hingework::door.drop_file_path = work_dir + "/USERS.SYS";
  hingework::ReadUsersSys();
  hingework::door.minutes_left = hingework::door.minutes_left_at_start;
  hingework::WriteUsersSys();
  return Get("USERS.SYS") + Get("PCBOARD.SYS") + Get("USERS");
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
  static const std::string pcboard_sys = PcboardSys();
  static const std::string users = UserFile();
  fake::World world;
  const std::string input(reinterpret_cast<const char*>(data), size);
  Put("USERS.SYS", input);
  Put("PCBOARD.SYS", pcboard_sys);
  Put("USERS", users);
  try {
    const std::string first = ReadAndWrite();
    if (first.size() != input.size() + pcboard_sys.size() + users.size()) abort();
    if (ReadAndWrite() != first) abort();
  } catch (const platform::ProgramEnd&) {
  } catch (const platform::DoorError&) {
  } catch (...) {
    abort();
  }
  return 0;
}
