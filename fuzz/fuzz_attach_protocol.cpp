// The attach protocol's decoder on any bytes, from either side: a body never
// passes its bound, a message is a capital letter, a broken decoder stays
// broken, and feeding in two pieces gives what feeding whole does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/attach_protocol.h"

namespace {

using namespace platform::attach;

void Check(const std::vector<Message>& messages) {
  for (const Message& m : messages) {
    if (m.type < 'A' || m.type > 'Z' || m.body.size() > kMaxBody) std::abort();
    SessionSummary summary;
    int rows, cols;
    if (m.type == kSession) DecodeSummary(m.body, summary);
    if (m.type == kWindowSize && !DecodeWindowSize(m.body, rows, cols)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the sender and where the bytes are split.
  if (size == 0) return 0;
  const Sender from = data[0] & 1 ? Sender::kDoor : Sender::kAttachCommand;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = bytes.empty() ? 0 : (data[0] >> 1) % (bytes.size() + 1);

  Decoder whole(from);
  std::vector<Message> at_once;
  const bool whole_good = whole.Feed(bytes, at_once);
  Check(at_once);

  Decoder pieces(from);
  std::vector<Message> in_pieces;
  const bool first = pieces.Feed(bytes.substr(0, split), in_pieces);
  const bool second = pieces.Feed(bytes.substr(split), in_pieces);
  if (in_pieces != at_once || whole_good != (first && second) || whole.Broken() != pieces.Broken()) std::abort();
  if (!first && second) std::abort();  // broken stays broken
  return 0;
}
