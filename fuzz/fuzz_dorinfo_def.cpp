// Fuzzes the DORINFOx.DEF reader and writer: any bytes as the drop file must be
// read and written back without a crash, as 12 or 13 lines ended with CR LF,
// and what the writer made must read and write back to the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/door_state.h"
#include "framework/drop_files.h"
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
  std::ifstream in(work_dir + "/DORINFO1.DEF", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of a written file; every line ends with CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start != text.size()) abort();
  return lines;
}

std::vector<std::string> ReadAndWrite() {
  hingework::ResetDoorState();
  hingework::door.drop_file_path = work_dir + "/DORINFO1.DEF";
  hingework::ReadDorinfoDef();
  hingework::door.minutes_left = hingework::door.minutes_left_at_start;
  hingework::WriteDorinfoDef();
  return CrLfLines(Get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // On tmpfs the writer's sync costs nothing.
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/hingework-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  work_dir = pattern;
  atexit(RemoveWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::World world;
  std::ofstream(work_dir + "/DORINFO1.DEF", std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char*>(data), size);
  try {
    const std::vector<std::string> first = ReadAndWrite();
    if (first.size() != 12 && first.size() != 13) abort();
    const std::vector<std::string> second = ReadAndWrite();
    if (second.size() != first.size()) abort();
    for (size_t i = 0; i < first.size(); ++i) {
      if (first[i] != second[i]) abort();
    }
  } catch (const platform::ProgramEnd&) {
  } catch (const platform::DoorError&) {
  } catch (...) {
    abort();
  }
  return 0;
}
