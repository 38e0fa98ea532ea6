// Fuzzes the DOOR.SYS reader and writer: any bytes as the drop file must be
// read and written back without a crash, as 32, 33 or 52 lines ended with CR LF
// (as many as it had when fewer), and what the writer made must read and write
// back to the same lines (line 17 aside: its date rule is not idempotent for
// texts that are no date).
#include <cstddef>
#include <cstdint>

#include "framework/dropfiles/drop_files.h"
#include "fuzz/fuzz_dropfile.h"

namespace {

const fuzz_dropfile::TextDropFile kDoorSys = {
    "DOOR.SYS", hingework::ReadDoorSys, hingework::WriteDoorSys, {32, 33, 52}, 16};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_dropfile::MakeWorkDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_dropfile::FuzzTextDropFile(kDoorSys, data, size);
}
