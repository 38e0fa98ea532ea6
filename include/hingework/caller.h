// Hingework for door authors: who the caller is, as the BBS's drop file says
// (or the sysop, in a local test session). A field the drop file's format
// carries is given as the file has it, 0 and blanks included; a field the
// format has no place for is unknown (an empty optional), as every field of
// a local test session is that no file gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hingework {

// How the caller reaches the door.
enum class LineKind {
  kLocal,          // no caller's line: a local session
  kSerial,         // a serial port or modem (COM n, DOOR32.SYS line type 1)
  kSocket,         // a telnet or other socket (DOOR32.SYS line type 2, --connect)
  kStandardInOut,  // standard input and output (/FD): a pty, socket or pipe the BBS handed over
};

struct CallerView {
  std::string name;                         // the real name
  std::string alias;                        // the handle; empty when the format has none
  std::optional<std::string> location;      // city or place, as the caller gave it
  std::string sysop_name;                   // the drop file's, else the configuration file's
  std::string bbs_name;                     // the drop file's, else the configuration file's
  std::optional<std::string> bbs_software;  // DOOR32.SYS line 4: the BBS software and its version
  int node = 1;
  std::optional<int> user_record;  // the caller's record number in the BBS's user file
  int32_t security_level = 0;
  int minutes_left = 0;
  std::optional<int> times_on;                // calls the caller has made, this one counted
  std::optional<std::string> last_call_date;  // MM-DD-YY
  std::optional<int> screen_rows;             // the caller's page length
  std::optional<bool> expert;                 // expert mode: menus the caller knows by heart
  bool ansi = false;                          // the caller's terminal takes ANSI positioning and colour
  bool colour = false;                        // and the caller wants colour
  bool local = false;                         // no caller's line: a local session
  LineKind line = LineKind::kLocal;
  std::optional<int32_t> rate;  // the line's rate in bps, when the file gives it as a number
};

// A copy: changing it changes nothing in the session.
CallerView Caller();

}  // namespace hingework
