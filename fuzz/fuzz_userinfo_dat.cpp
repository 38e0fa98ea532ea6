// Fuzzes the USERINFO.DAT reader and writer on start-up's path: DOOR.SYS
// first, then USERINFO.DAT over it. The input up to its first NUL byte is the
// DOOR.SYS and the rest USERINFO.DAT; without a NUL the whole input is
// USERINFO.DAT beside a fixed DOOR.SYS. The writer must leave DOOR.SYS as it
// was, write 19 lines, and what it wrote must read and write back unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/door_state.h"
#include "framework/drop_files.h"
#include "platform/failure.h"
#include "tests/support/fake_platform.h"

namespace {

// A private directory for the drop files. It is not made current: libFuzzer
// reads and writes the corpus and its crash files by relative paths.
std::string work_dir;

void RemoveWorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(work_dir, ignored);
}

void Put(const std::string& name, const std::string& bytes) {
  std::ofstream(work_dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Get(const std::string& name) {
  std::ifstream in(work_dir + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

constexpr char kDoorSys[] =
    "COM1:\r\n2400\r\n8\r\n1\r\n19200\r\nY\r\nN\r\nY\r\nN\r\nJOHN DOE\r\nTOWN\r\n555\r\n556\r\nPW\r\n"
    "100\r\n5\r\n01/15/94\r\n3600\r\n60\r\nGR\r\n24\r\n";

std::string ReadAndWrite() {
  hingework::door.drop_file_path = work_dir + "/DOOR.SYS";
  hingework::ReadDoorSys();
  hingework::door.drop_file_path = work_dir + "/USERINFO.DAT";
  hingework::ReadUserinfoDat();
  hingework::door.minutes_left = hingework::door.minutes_left_at_start;
  hingework::WriteUserinfoDat();
  return Get("USERINFO.DAT");
}

size_t CrLfLineCount(const std::string& text) {
  size_t count = 0;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) ++count;
  if (start != text.size()) abort();  // every line ends with CR LF
  return count;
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
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string door_sys = nul == std::string::npos ? std::string(kDoorSys) : input.substr(0, nul);
  Put("DOOR.SYS", door_sys);
  Put("USERINFO.DAT", nul == std::string::npos ? input : input.substr(nul + 1));
  try {
    const std::string first = ReadAndWrite();
    if (CrLfLineCount(first) != 19) abort();
    if (Get("DOOR.SYS") != door_sys) abort();
    hingework::ResetDoorState();
    if (ReadAndWrite() != first) abort();
  } catch (const platform::ProgramEnd&) {
  } catch (const platform::DoorError&) {
  } catch (...) {
    abort();
  }
  return 0;
}
