// Fuzzes the GTUSER.BBS reader: any bytes as the drop file must be read, or
// refused through the error trap, without a crash; and the end of the
// session must leave the file as it was, since the format is never written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/door_state.h"
#include "framework/drop_files.h"
#include "framework/session_end.h"
#include "platform/failure.h"
#include "tests/support/fake_platform.h"

namespace {

// A private directory for the drop file. It is not made current: libFuzzer
// reads and writes the corpus and its crash files by relative paths.
std::string work_dir;

void RemoveWorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(work_dir, ignored);
}

std::string Get() {
  std::ifstream in(work_dir + "/GTUSER.BBS", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // On tmpfs the file costs nothing.
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/hingework-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  work_dir = pattern;
  atexit(RemoveWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::World world;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::ofstream(work_dir + "/GTUSER.BBS", std::ios::binary | std::ios::trunc) << input;
  hingework::door.drop_file_path = work_dir + "/GTUSER.BBS";
  try {
    hingework::ReadGtuserBbs();
    if (hingework::door.drop_file_kind != 9) abort();
    hingework::WriteBackDropFile();
  } catch (const platform::ProgramEnd&) {
  } catch (const platform::DoorError&) {
  } catch (...) {
    abort();
  }
  if (Get() != input) abort();
  return 0;
}
