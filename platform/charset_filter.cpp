// Both directions are tables built at compile time in cp437.cpp; the
// decoder keeps a sequence a read split until the rest arrives.
#include "platform/charset_filter.h"

#include <cstdint>

#include "platform/cp437.h"

namespace platform {

void CharsetFilter::FromCaller(std::string_view bytes, std::string& out) { decoder_.FeedAsCp437(bytes, out); }

void CharsetFilter::ToCaller(std::string_view bytes, std::string& out) {
  AppendCp437AsUtf8(out, bytes, ControlBytes::kTerminalControls);
}

}  // namespace platform
