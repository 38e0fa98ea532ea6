// Which writer belongs to which drop-file kind.
#include "framework/drop_files.h"

namespace hingework {

namespace {

struct KindWriter {
  int16_t kind;
  DropFileWriter write;
};

constexpr KindWriter kWriters[] = {
    {0, nullptr},
};

}  // namespace

DropFileWriter WriterForKind(int16_t kind) {
  for (const KindWriter& entry : kWriters) {
    if (entry.kind == kind) return entry.write;
  }
  return nullptr;
}

bool KindWritesNothing(int16_t kind) { return kind == 5 || kind == 9; }

}  // namespace hingework
