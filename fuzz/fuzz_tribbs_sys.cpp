// Fuzzes the TRIBBS.SYS reader and writer: any bytes as the drop file must be
// read and written back without a crash, as 18 lines ended with CR LF (as many
// as it had when fewer), and what the writer made must read and write back to
// the same bytes (line 14 aside: a port rate of LOCAL goes back as 0, which
// reads as the caller's rate).
#include <cstddef>
#include <cstdint>

#include "framework/dropfiles/drop_files.h"
#include "fuzz/fuzz_dropfile.h"

namespace {

const fuzz_dropfile::TextDropFile kTribbsSys = {
    "TRIBBS.SYS", hingework::ReadTribbsSys, hingework::WriteTribbsSys, {18}, 13};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_dropfile::MakeWorkDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_dropfile::FuzzTextDropFile(kTribbsSys, data, size);
}
