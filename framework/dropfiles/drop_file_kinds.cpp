// Which writer belongs to which drop-file kind.
#include "framework/dropfiles/drop_files.h"

namespace hingework {

namespace {

struct KindWriter {
  int16_t kind;
  DropFileWriter write;
};

// clang-format off
constexpr KindWriter kWriters[] = {
    {kind::kPcboardSys, WritePcboardSys},   {kind::kUsersSys, WriteUsersSys},
    {kind::kDoorSys, WriteDoorSys},         {kind::kCallinfoBbs, WriteCallinfoBbs},
    {kind::kDorinfoDef, WriteDorinfoDef},   {kind::kSfdoorsDat, WriteSfdoorsDat},
    {kind::kUserinfoDat, WriteUserinfoDat}, {kind::kTribbsSys, WriteTribbsSys},
};
// clang-format on

}  // namespace

DropFileWriter WriterForKind(int16_t drop_file_kind) {
  for (const KindWriter& entry : kWriters) {
    if (entry.kind == drop_file_kind) return entry.write;
  }
  return nullptr;
}

// No BBS reads these back: the door leaves them exactly as they were.
bool KindWritesNothing(int16_t drop_file_kind) {
  return drop_file_kind == kind::kNoReader || drop_file_kind == kind::kGtuserBbs || drop_file_kind == kind::kDoor32Sys;
}

}  // namespace hingework
