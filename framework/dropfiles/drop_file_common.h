// What every drop-file reader and writer shares: the conversions (with the
// field texts of field_text.h), the files
// kept from the read to the write-back, the reading of text drop files with
// the missing-file screen, and the writing of them with the line ends they
// were read with, replacing the file whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/state/field_text.h"
#include "platform/files.h"

namespace hingework {

// com_port from com_port_name, after its first three characters, or the
// whole of it when it is digits alone ("1"); a port outside 1 to 15 makes the
// session local (com_port 0, baud_rate "LOCAL").
void TakePortFromName();

// logon_minute from logon_time (hh:mm).
void TakeLogonMinute();

// Whether the text is a time of day, h:mm or hh:mm.
bool ReadsHhMm(std::string_view text);

// The current time of day as hh:mm.
std::string CurrentHhMm();

// Today as mm-dd-yy.
std::string TodayMmDdYy();

// The local path of a drop file or a file a BBS names (backslashes and
// drive letters as DOS has them), as found on disk ignoring case, for what
// the door says about it.
std::string LocalPath(const std::string& path);

// The drop file or a file a BBS names beside it, as the door reads and
// writes it: its local path resolved once, the first time it is asked for
// (a link another user owns fails with code 75 at the current site), and
// the same file again at the end of the session.
platform::KeptFile& KeptDropFile(const std::string& path);

// For tests: look again.
void ForgetResolvedPaths();

// A text drop file's lines, up to `count`, each as it stands in the file
// (its end removed), with the end each had. A missing file shows "Error
// reading System File!!" and reports code 53 at `site`; so does an empty
// one (no bytes, or nothing but blanks, line ends and Ctrl-Z: a BBS that
// crashed while writing it) with code 62, and is left as it is.
platform::TextLines ReadDropFileText(const std::string& path, int16_t site, int count);
// The same lines trimmed, 1-based (slot 0 is unused).
std::vector<std::string> ReadDropFileLines(const std::string& path, int16_t site, int count);

// A drop file no session can be served from, thrown by the reader that
// found it so: the readers show nothing and wait for nothing. Start-up
// shows `screen`, where there is one, until a key or four seconds have
// passed, and then reports the failure: as ReportError reports its code,
// or, with a `what`, as EndForFailure tells it, with the drop file's status.
struct DropFileFailure : platform::DoorError {
  std::string screen;  // "Error reading System File!!", or empty
  std::string what;    // "drop file: ...", or empty
};

// Throws a missing or unreadable drop file's failure: its screen "Error
// reading System File!!", then ReportError at `site` with the code, the file
// and the reason of `why` (a KeptFile's ReadFailure: 53 for a missing file,
// 70 for one the door may not read, 75 for a FIFO ...).
[[noreturn]] void DropFileMissing(int16_t site, const platform::DoorError& why);

// Throws the failure of a drop file that describes no session the door can
// serve: no screen; the drop file's status, and the line on standard error
// and in the log naming the file and then `why`. The file is left as it is.
[[noreturn]] void DropFileUnusable(int16_t code, int16_t site, const std::string& path, const std::string& why);

// Writes the lines, each with its end, replacing the file read
// (KeptFile::Rewrite).
void WriteDropFileText(const std::string& path, const platform::TextLines& text);

// "Y" or "N".
std::string YesNo(bool flag);

}  // namespace hingework
