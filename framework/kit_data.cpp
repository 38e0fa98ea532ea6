// The door's data directory and the files its nodes share.
#include "framework/kit_call.h"
#include "framework/session/door_data.h"
#include "hingework/data.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/shared_file.h"

namespace hingework {

namespace {

// Reads and rewrites whole files in the data directory, which is made on the way to each access. A
// file's name is checked first, then a lock is taken on a separate file with ".lock" added, and
// only then is the data file opened. ChangeDataFile holds its lock from the read to the rewrite,
// so the two form one step.
std::string MadeDataDirectory() {
  const std::string path = DataDirectoryPath();
  platform::MakeDirectory(path);
  return path;
}

// A file of the data directory: a plain name, never a path.
std::string DataFilePath(std::string_view name) {
  const std::string plain(name);
  // A NUL is refused because a C path would end there and name another file.
  if (plain.empty() || plain == "." || plain == ".." || plain.find('/') != std::string::npos ||
      plain.find('\0') != std::string::npos) {
    platform::Fail(platform::code::kBadFileName, plain, "a data file's name is a plain file name, not a path");
  }
  return MadeDataDirectory() + "/" + plain;
}

std::string Bytes(platform::KeptFile& file) {
  if (!file.Exists()) return {};
  const int64_t length = file.Length();
  // ReadRecord takes its length as an int, so a longer file has to fail before the cast below.
  if (length > INT32_MAX) platform::Fail(platform::code::kOutOfStringSpace, file.Named(), "too long to read whole");
  return length == 0 ? std::string() : file.ReadRecord(static_cast<int>(length), 1);
}

}  // namespace

std::string DataDirectory() {
  return KitCall([] { return MadeDataDirectory(); });
}

std::string ReadDataFile(std::string_view name) {
  return KitCall([name] {
    const std::string path = DataFilePath(name);
    const platform::FileLock lock(path + ".lock", false);
    platform::KeptFile file(path);
    return Bytes(file);
  });
}

std::string ChangeDataFile(std::string_view name, const std::function<std::string(std::string)>& change) {
  return KitCall([name, &change] {
    const std::string path = DataFilePath(name);
    const platform::FileLock lock(path + ".lock", true);
    platform::KeptFile file(path);
    // Runs with the lock held; if change throws, Rewrite is not reached and the file keeps its
    // bytes.
    std::string bytes = change(Bytes(file));
    // A single line without a line end, so nothing is added to the bytes.
    file.Rewrite(platform::TextLines{{bytes}, {platform::LineEnd::kNone}});
    return bytes;
  });
}

}  // namespace hingework
