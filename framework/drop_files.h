// The drop-file readers and writers, one pair per format. A reader takes no
// arguments: it reads drop_file_path (or the files beside it), fills the door
// state and sets drop_file_kind. A writer rebuilds the file from the door
// state at the end of the session.
#pragma once

#include <cstdint>

namespace hingework {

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
void ReadSfdoorsDat();
void WriteSfdoorsDat();
void ReadTribbsSys();
void WriteTribbsSys();
void ReadGtuserBbs();

// The writer for a drop-file kind; nullptr for kinds that write nothing
// back (5, GTUSER.BBS) and for kinds no reader sets.
using DropFileWriter = void (*)();
DropFileWriter WriterForKind(int16_t kind);

// Kinds that have nothing to write back and say nothing about it.
bool KindWritesNothing(int16_t kind);

}  // namespace hingework
