// Fuzzes the DORINFOx.DEF reader and writer: any bytes as the drop file must be
// read and written back without a crash, as 12 or 13 lines ended with CR LF (as
// many as it had when fewer), and what the writer made must read and write back
// to the same bytes.
#include <cstddef>
#include <cstdint>

#include "framework/dropfiles/drop_files.h"
#include "fuzz/fuzz_dropfile.h"

namespace {

const fuzz_dropfile::TextDropFile kDorinfoDef = {
    "DORINFO1.DEF", hingework::ReadDorinfoDef, hingework::WriteDorinfoDef, {12, 13}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_dropfile::MakeWorkDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_dropfile::FuzzTextDropFile(kDorinfoDef, data, size);
}
