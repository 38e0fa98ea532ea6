// Which writer belongs to which drop-file kind.
#include "framework/drop_files.h"

namespace hingework {

namespace {

struct KindWriter {
  int16_t kind;
  DropFileWriter write;
};

// A number here must equal the one its reader stores in drop_file_kind: ReadDoorSys stores 3, so 3
// has to find WriteDoorSys.
constexpr KindWriter kWriters[] = {
    {1, WritePcboardSys},  {2, WriteUsersSys},  {3, WriteDoorSys},   {4, WriteCallinfoBbs},
    {6, WriteDorinfoDef},  {7, WriteSfdoorsDat}, {8, WriteUserinfoDat}, {10, WriteTribbsSys},
};

}  // namespace

DropFileWriter WriterForKind(int16_t kind) {
  for (const KindWriter& entry : kWriters) {
    if (entry.kind == kind) return entry.write;
  }
  return nullptr;
}

// Neither kind has a row in kWriters, so this tells their expected nullptr from that of an unknown
// kind such as 11.
bool KindWritesNothing(int16_t kind) { return kind == 5 || kind == 9; }

}  // namespace hingework
