// Fuzzes the DORINFOx.DEF reader and writer: any bytes as the drop file must be
// read and written back without a crash, with the lines it had (up to the
// format's 13), each with its own line end, and what the writer made must
// read and write back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "framework/dropfiles/drop_files.h"
#include "fuzz/fuzz_dropfile.h"

namespace {

const fuzz_dropfile::TextDropFile kDorinfoDef = {"DORINFO1.DEF", hingework::ReadDorinfoDef, hingework::WriteDorinfoDef,
                                                 13};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_dropfile::MakeWorkDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_dropfile::FuzzTextDropFile(kDorinfoDef, data, size);
}
