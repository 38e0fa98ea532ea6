// The engine every text drop file runs on: a format is a table of its lines,
// one row a line in file order, each saying how the line is taken into the
// door state and given back. The engine reads the file under the common
// rules (trimmed lines unless the format says not, CR LF or LF, Ctrl-Z,
// missing lines empty, the missing-file and empty-file screens) and keeps
// every line exactly as it stands in the file, with its line end.
//
// The write-back gives every line back as it was read, byte for byte and
// with the end it had, unless the session's value for it differs from the
// value the line was read as: only then is the line rewritten, in the
// format's own form. A BBS or a door kit that reads the file after the door
// finds its own spelling of what nobody changed (Never., 12/21/26, 007), and
// the lines the file had, up to the format's count: never more, and none
// left out.
//
// A file that ends before the line giving the caller's minutes left, or
// whose line there holds no number, is unusable (a BBS's full disk, a read
// racing its write): read as it stands it would give a caller no time and
// go back with zeros for a BBS to take, so the door ends instead, with the
// drop file's status and a line saying where the file stops.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/state/door_state.h"

namespace hingework {

using LineText = const std::string&;

struct TextLine {
  // Takes the line into the door state; nullptr: the door does not use it.
  void (*take)(LineText line) = nullptr;
  // The session's value in the format's written form; nullptr: the session
  // never changes the line.
  std::string (*give)() = nullptr;
  // The same written form of the value the line was read as, to tell
  // whether the session changed it; nullptr: the line itself.
  std::string (*as_read)(LineText line) = nullptr;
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
};

// Reads drop_file_path as the layout says and sets drop_file_kind.
void ReadTextDropFile(const TextLayout& layout);
// Writes drop_file_path back: the lines as read, but for those whose value
// the session changed.
void WriteTextDropFile(const TextLayout& layout);

// The line as the format takes it (trimmed unless the layout keeps blanks),
// 1-based; "" past the end of the file.
const std::string& KeptLine(int number);

// The rows the formats share, for a field of the door state. A number is
// taken saturated to its field and written in plain decimal, from another
// field where the session keeps it (minutes_left for the minutes left at
// the start); a yes is a line that is "Y".
// A field of the door state, of one of its parts, with its type.
template <auto Field>
using FieldType = std::remove_cvref_t<decltype(door.*Field)>;

template <auto Field>
requires std::same_as<FieldType<Field>, std::string>
constexpr TextLine TextField() {
  return {[](LineText s) { door.*Field = s; }, [] { return door.*Field; }};
}
template <auto Field, auto Back = Field>
requires std::same_as<FieldType<Field>, int16_t> && std::same_as<FieldType<Back>, int16_t>
constexpr TextLine Int16Field() {
  return {[](LineText s) { door.*Field = Int16FromText(s); }, [] { return NumberText(door.*Back); },
          [](LineText s) { return NumberText(Int16FromText(s)); }};
}
template <auto Field>
requires std::same_as<FieldType<Field>, int32_t>
constexpr TextLine Int32Field() {
  return {[](LineText s) { door.*Field = Int32FromText(s); }, [] { return NumberText(door.*Field); },
          [](LineText s) { return NumberText(Int32FromText(s)); }};
}
template <auto Field>
requires std::same_as < FieldType<Field>,
bool > constexpr TextLine YesField() {
  return {[](LineText s) { door.*Field = s == "Y"; }, [] { return YesNo(door.*Field); },
          [](LineText s) { return YesNo(s == "Y"); }};
}
// A line the door does not use, going back as read.
constexpr TextLine Unused() { return {}; }
// A number the door takes but never changes (a node), going back as read.
template <auto Field>
requires std::same_as<FieldType<Field>, int16_t>
constexpr TextLine Int16Taken() {
  return {[](LineText s) { door.*Field = Int16FromText(s); }};
}

}  // namespace hingework
