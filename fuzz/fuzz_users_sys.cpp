// Fuzzes the USERS.SYS reader and writer: the input is USERS.SYS, with a
// PCBOARD.SYS for a caller on user record 2, a PCBOARD.DAT and a user file
// of three records beside it. Every file keeps its length, and whatever the
// writer made must read and write back to the same bytes. Ending the program
// and the door's own failures are expected; anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/state/door_state.h"
#include "fuzz/fuzz_dropfile.h"

namespace {

using namespace fuzz_dropfile;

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

// The patterned user file; record 2 has a date at 87.
std::string UserFile() {
  std::string users = PatternedUserFile();
  users.replace(400 + 87, 6, "940115");
  return users;
}

std::string ReadAndWriteAll() {
  ReadAndWrite("USERS.SYS", hingework::ReadUsersSys, hingework::WriteUsersSys);
  return Get("USERS.SYS") + Get("PCBOARD.SYS") + Get("USERS");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeWorkDir();
  Put("PCBOARD.DAT", PcboardDat("\n"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string pcboard_sys = PcboardSys();
  static const std::string users = UserFile();
  fake::World world;
  const std::string input = InputBytes(data, size);
  Put("USERS.SYS", input);
  Put("PCBOARD.SYS", pcboard_sys);
  Put("USERS", users);
  RunExpectingDoorEnds([&] {
    const std::string first = ReadAndWriteAll();
    if (first.size() != input.size() + pcboard_sys.size() + users.size()) abort();
    if (ReadAndWriteAll() != first) abort();
  });
  return 0;
}
