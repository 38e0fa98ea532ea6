// The fake platform the unit tests run the framework on: a fake clock that
// jumps to the next scripted event instead of waiting, a line that delivers
// scripted caller bytes and captures what is sent, scripted sysop keys, and a
// process with its own command tail and environment. The console is the real
// emulated one.
#pragma once

#include <cstdint>
#include <string>

#include "framework/testing/fake_services.h"

namespace fake {

// The visible text of a console row, trailing blanks kept.
std::string ScreenRow(int row);

// A temporary directory made current for the life of the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file (bytes as given) below the directory; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_cwd_;
};

}  // namespace fake
