// Fuzzes the USERINFO.DAT reader and writer on start-up's path: DOOR.SYS
// first, then USERINFO.DAT over it. The input up to its first NUL byte is the
// DOOR.SYS and the rest USERINFO.DAT; without a NUL the whole input is
// USERINFO.DAT beside a fixed DOOR.SYS. The writer must leave DOOR.SYS as it
// was, write the lines the file had (up to 19), each with its own line end,
// and what it wrote must read and write back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/state/door_state.h"
#include "fuzz/fuzz_dropfile.h"

namespace {

using namespace fuzz_dropfile;

constexpr char kDoorSys[] =
    "COM1:\r\n2400\r\n8\r\n1\r\n19200\r\nY\r\nN\r\nY\r\nN\r\nJOHN DOE\r\nTOWN\r\n555\r\n556\r\nPW\r\n"
    "100\r\n5\r\n01/15/94\r\n3600\r\n60\r\nGR\r\n24\r\n";

std::string ReadAndWriteBoth() {
  hingework::door.drop_file_path = PathOf("DOOR.SYS");
  hingework::ReadDoorSys();
  hingework::door.drop_file_path = PathOf("USERINFO.DAT");
  hingework::ReadUserinfoDat();
  hingework::door.minutes_left = hingework::door.minutes_left_at_start;
  hingework::WriteUserinfoDat();
  return Get("USERINFO.DAT");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeWorkDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::World world;
  const std::string input = InputBytes(data, size);
  const size_t nul = input.find('\0');
  const std::string door_sys = nul == std::string::npos ? std::string(kDoorSys) : input.substr(0, nul);
  Put("DOOR.SYS", door_sys);
  Put("USERINFO.DAT", nul == std::string::npos ? input : input.substr(nul + 1));
  RunExpectingDoorEnds([&] {
    const platform::TextLines read = LinesWithEnds("USERINFO.DAT", 19);
    const std::string first = ReadAndWriteBoth();
    ExpectTheLinesRead(read, LinesWithEnds("USERINFO.DAT", 19));
    if (Get("DOOR.SYS") != door_sys) abort();
    hingework::ResetDoorState();
    if (ReadAndWriteBoth() != first) abort();
  });
  return 0;
}
