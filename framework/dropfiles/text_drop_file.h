// The engine every text drop file runs on: a format is a table of its lines,
// one row a line in file order, each saying how the line is taken into the
// door state and given back. The engine reads the file under the common
// rules (trimmed lines unless the format says not, CR LF or LF, Ctrl-Z,
// missing lines empty, the missing-file and empty-file screens), keeps every
// line as read for the writer, and rebuilds the file from the rows, never
// with more lines than it had.
//
// A file that ends before the line giving the caller's minutes left, or
// whose line there holds no number, is unusable (a BBS's full disk, a read
// racing its write): read as it stands it would give a caller no time and
// go back with zeros for a BBS to take, so the door ends instead, with the
// drop file's status and a line saying where the file stops.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/session/door_state.h"

namespace hingework {

using LineText = const std::string&;

struct TextLine {
  // Takes the line into the door state; nullptr: the door does not use it.
  void (*take)(LineText line) = nullptr;
  // The line to write back, given the line as it was read; nullptr: it goes
  // back as read (in the engine's trimmed form unless the layout keeps
  // blanks).
  std::string (*give)(LineText kept) = nullptr;
  // Written only when it is not empty.
  bool optional = false;
};

struct TextLayout {
  int16_t kind;  // what drop_file_kind becomes (drop_files.h)
  int16_t read_site;
  int16_t write_site;
  std::span<const TextLine> lines;  // line 1 first
  int minutes_line;                 // the line of minutes_left_at_start
  bool trim = true;                 // every line trimmed of blanks as read
  // How many lines go back, for a format whose tail is written only when it
  // holds something; nullptr: all of them. Never more than the file had.
  int (*lines_to_write)() = nullptr;
};

// Reads drop_file_path as the layout says and sets drop_file_kind.
void ReadTextDropFile(const TextLayout& layout);
// Rewrites drop_file_path from the door state and the lines as read.
void WriteTextDropFile(const TextLayout& layout);

// The line as it was read, 1-based; "" past the end of the file.
const std::string& KeptLine(int number);

// The rows the formats share, for a field of the door state. A number is
// taken saturated to its field and written back in plain decimal, from
// another field where the session keeps it (minutes_left for the minutes
// left at the start); a yes flag is -1 exactly when the line is "Y".
template <std::string DoorState::*Field>
constexpr TextLine TextField() {
  return {[](LineText s) { door.*Field = s; }, [](LineText) { return door.*Field; }};
}
template <int16_t DoorState::*Field, int16_t DoorState::*Back = Field>
constexpr TextLine Int16Field() {
  return {[](LineText s) { door.*Field = Int16FromText(s); }, [](LineText) { return NumberText(door.*Back); }};
}
template <int32_t DoorState::*Field>
constexpr TextLine Int32Field() {
  return {[](LineText s) { door.*Field = Int32FromText(s); }, [](LineText) { return NumberText(door.*Field); }};
}
template <int16_t DoorState::*Field>
constexpr TextLine YesField() {
  return {[](LineText s) { door.*Field = s == "Y" ? -1 : 0; }, [](LineText) { return YesNo(door.*Field); }};
}
// A line the door does not use, going back as read.
constexpr TextLine Unused() { return {}; }
// A number the door takes but never changes (a node), going back as read.
template <int16_t DoorState::*Field>
constexpr TextLine Int16Taken() {
  return {[](LineText s) { door.*Field = Int16FromText(s); }, nullptr};
}
// A line the door does not use, going back as a plain number of its width.
constexpr TextLine KeptInt16() {
  return {nullptr, [](LineText kept) { return NumberText(Int16FromText(kept)); }};
}
constexpr TextLine KeptInt32() {
  return {nullptr, [](LineText kept) { return NumberText(Int32FromText(kept)); }};
}

}  // namespace hingework
