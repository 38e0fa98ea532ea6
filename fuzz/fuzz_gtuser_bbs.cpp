// Fuzzes the GTUSER.BBS reader: any bytes as the drop file must be read, or
// refused through the error trap, without a crash; and the end of the
// session must leave the file as it was, since the format is never written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/dropfiles/drop_files.h"
#include "framework/ending/session_end.h"
#include "framework/state/door_state.h"
#include "fuzz/fuzz_dropfile.h"

using namespace fuzz_dropfile;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeWorkDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::World world;
  const std::string input = InputBytes(data, size);
  Put("GTUSER.BBS", input);
  hingework::door.drop_file_path = PathOf("GTUSER.BBS");
  RunExpectingDoorEnds([] {
    hingework::ReadGtuserBbs();
    if (hingework::door.drop_file_kind != 9) abort();
    hingework::WriteBackDropFile();
  });
  if (Get("GTUSER.BBS") != input) abort();
  return 0;
}
