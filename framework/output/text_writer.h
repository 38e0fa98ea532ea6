// The one output primitive: a piece of text written at once to the local
// console (always: it stays the caller's screen while the sysop's display is
// off) and, in one send, to the caller's line, at a given or the tracked
// position, optionally centred, with colour-code markup expanded; and the
// line ends that go with it. It takes the door authors' own options.
#pragma once

#include <string_view>

#include "hingework/output.h"

namespace hingework {

// A row or col of 0 keeps the tracked one; `centre` centres a text of up to
// 80 columns over col; `bell` rings the caller's bell only.
void WriteText(std::string_view text, const WriteOptions& options);

// n line ends on both sides.
void NewLines(int n);

}  // namespace hingework
