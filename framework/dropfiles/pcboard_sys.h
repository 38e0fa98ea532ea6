// PCBOARD.SYS and the two BBS files beside it, PCBOARD.DAT and the user file:
// the operations the PCBOARD.SYS and USERS.SYS formats share, and the byte
// codecs of their fixed-width records (little-endian signed integers, text
// blank-padded or cut to its width).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace hingework {

// A field of a fixed-length record: where it starts and how many bytes it has.
struct RecordField {
  int offset;
  int width;
};

// Reading past the end of a record gives blanks (text) or zero bytes.
std::string FieldText(const std::string& record, RecordField field);
uint8_t FieldByte(const std::string& record, RecordField field);
int16_t FieldInt16(const std::string& record, RecordField field);
int32_t FieldInt32(const std::string& record, RecordField field);
// Text blank-padded or cut to the width; integers as their low 8, 16 or 32
// bits. A record too short for the field is blank-filled up to it first.
void PutFieldText(std::string& record, RecordField field, std::string_view text);
void PutFieldByte(std::string& record, RecordField field, uint8_t value);
void PutFieldInt16(std::string& record, RecordField field, int64_t value);
void PutFieldInt32(std::string& record, RecordField field, int64_t value);

// PCBOARD.SYS is one record of this many bytes.
inline constexpr int kPcboardSysLength = 128;

// The records as read, which the writers change field by field and write
// back whole: PCBOARD.SYS's and the caller's record of the user file. They
// belong to these formats, not to the door state.
std::string& PcboardSysRecord();
std::string& UserFileRecord();

// Takes the line and session fields from PcboardSysRecord(). USERS.SYS
// takes neither the full name nor the language from it. A blank connection
// rate ends the program at once: no caller is described.
enum class PcboardSysUse { kDropFile, kBesideUsersSys };
void TakePcboardSysRecord(PcboardSysUse use);

// Stores the session's figures into PcboardSysRecord(), and writes it
// back as record 1 of the file.
void StorePcboardSysFields(PcboardSysUse use);
void WritePcboardSysRecord(platform::KeptFile& file);

// Finds PCBOARD.DAT ($PCBDAT, else beside the drop file) and takes the user
// file's path from it.
void ReadPcboardDat();

// Reads the caller's record from the user file into UserFileRecord().
void ReadUserRecord();
// The dates USERS.SYS takes from the user record: the last new-files scan,
// the subscription expiry and the last call (as mm-dd-yy).
void TakeUserRecordDates();

// Stores the caller's figures into UserFileRecord(); a security level
// or page length that does not fit its byte is stored as the nearest value
// in 0 to 255. Then writes it back in place.
void StoreUserRecordFields();

// The nearest value a one-byte field can hold.
uint8_t NearestByte(int64_t value);
// Fails as WriteUserRecord would when the user file is no longer the one
// read, so a writer can check every file before it writes any.
void CheckUserFileStillTheFileRead();
void WriteUserRecord();

}  // namespace hingework
