// The caller's character set as a line filter (--charset utf8), for a caller
// whose terminal speaks UTF-8 behind a BBS that passes the door's bytes
// through. To the caller, every byte goes out as the UTF-8 of its CP437
// character under the rule that keeps the controls a terminal acts on
// (cp437.h, kTerminalControls), so every ANSI sequence passes unchanged and
// the art's C0 pictures show. From the caller, UTF-8 is decoded and each
// character becomes its CP437 byte; a character CP437 lacks, a malformed
// sequence, or the part of one that a read cut off never reaches the door
// as stray bytes.
#pragma once

#include "platform/line_filter.h"
#include "platform/utf8_decoder.h"

namespace platform {

class CharsetFilter : public LineFilter {
 public:
  void FromCaller(std::string_view bytes, std::string& out) override;
  void ToCaller(std::string_view bytes, std::string& out) override;

 private:
  Utf8Decoder decoder_;
};

}  // namespace platform
