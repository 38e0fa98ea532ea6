/*
 * Reads the emulated console back as text and gives tests a scratch directory to work in. TempDir
 * changes the working directory of the whole process, so nested ones must end in reverse order.
 * Its file calls join names to the stored path and so don't depend on the current directory.
 */
#include "tests/support/fake_platform.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/console.h"
#include "platform/platform.h"

namespace fake {

std::string ScreenRow(int row) {
  std::string text;
  for (int col = 1; col <= platform::kScreenCols; ++col) {
    text += static_cast<char>(platform::CellChar(platform::console().Cell(row, col)));
  }
  return text;
}

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so pattern holds the real name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "hingework-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Leave first, then remove; the error_code overloads keep filesystem errors from throwing out of
  // the destructor.
  std::filesystem::current_path(previous_cwd_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path file = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  return file.string();
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A file that can't be opened reads as "".
  return bytes.str();
}

}  // namespace fake
