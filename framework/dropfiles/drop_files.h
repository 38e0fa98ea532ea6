// The drop-file readers and writers, one pair per format. A reader takes no
// arguments: it reads drop_file_path (or the files beside it), fills the door
// state and sets drop_file_kind. A writer rebuilds the file from the door
// state at the end of the session.
#pragma once

#include <cstdint>
#include <string>

namespace hingework {

// Which reader ran: the value of drop_file_kind, which picks the writer at
// the end of the session. 5 is set by no reader.
namespace kind {
enum DropFileKind : int16_t {
  kNone = 0,
  kPcboardSys = 1,
  kUsersSys = 2,
  kDoorSys = 3,
  kCallinfoBbs = 4,
  kNoReader = 5,
  kDorinfoDef = 6,
  kSfdoorsDat = 7,
  kUserinfoDat = 8,
  kGtuserBbs = 9,
  kTribbsSys = 10,
  kDoor32Sys = 11,
};
}  // namespace kind

// The PCBoard family, whose record carries the sysop flag.
inline bool KindHasSysopFlag(int16_t drop_file_kind) {
  return drop_file_kind == kind::kPcboardSys || drop_file_kind == kind::kUsersSys;
}

void ReadDoorSys();
void WriteDoorSys();
void ReadUserinfoDat();
void WriteUserinfoDat();
void ReadPcboardSys();
void WritePcboardSys();
void ReadUsersSys();
void WriteUsersSys();
void ReadCallinfoBbs();
void WriteCallinfoBbs();
void ReadDorinfoDef();
void WriteDorinfoDef();
// The digits of a DORINFO<digits>.DEF name (any case), as BBSes with nodes
// of 10 and up write it; "" for any other name.
std::string DorinfoNodeDigits(const std::string& path);
void ReadSfdoorsDat();
void WriteSfdoorsDat();
void ReadTribbsSys();
void WriteTribbsSys();
void ReadGtuserBbs();
void ReadDoor32Sys();

// The writer for a drop-file kind; nullptr for kinds that write nothing
// back (5, GTUSER.BBS, DOOR32.SYS) and for kinds no reader sets.
using DropFileWriter = void (*)();
DropFileWriter WriterForKind(int16_t drop_file_kind);

// Kinds that have nothing to write back and say nothing about it.
bool KindWritesNothing(int16_t drop_file_kind);

}  // namespace hingework
