// Fuzzes the PCBOARD.SYS reader and writer: the input is the drop file, with
// a PCBOARD.DAT and a user file of three records beside it. Whatever the
// writer made must read and write back to the same bytes (the last-call date
// aside: its conversion is not idempotent for texts that are no date).
// Ending the program and the door's own failures are expected; anything else
// aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/state/door_state.h"
#include "fuzz/fuzz_dropfile.h"

namespace {

using namespace fuzz_dropfile;

// Both files after a read and a write that keeps the session's figures.
std::string ReadAndWriteBoth() {
  ReadAndWrite("PCBOARD.SYS", hingework::ReadPcboardSys, hingework::WritePcboardSys);
  std::string users = Get("USERS");
  const size_t record = static_cast<size_t>(hingework::door.user_record - 1) * 400;
  users.replace(record + 87, 6, 6, ' ');  // the last-call date
  return Get("PCBOARD.SYS") + users;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeWorkDir();
  Put("PCBOARD.DAT", PcboardDat("\r\n"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string users = PatternedUserFile();
  fake::World world;
  const std::string input = InputBytes(data, size);
  Put("PCBOARD.SYS", input);
  Put("USERS", users);
  RunExpectingDoorEnds([&] {
    const std::string first = ReadAndWriteBoth();
    if (Get("PCBOARD.SYS").size() != input.size() || Get("USERS").size() != users.size()) abort();
    if (ReadAndWriteBoth() != first) abort();
  });
  return 0;
}
