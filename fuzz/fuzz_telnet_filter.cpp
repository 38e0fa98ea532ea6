// The telnet filter on any bytes, both ways. From the caller: fed byte by
// byte it gives what it gives fed whole, and never more bytes than it took.
// To the caller: fed byte by byte it gives what it gives fed whole, every
// 0xFF goes out doubled and nothing else is added, so a telnet client
// decoding what is sent gets back what the door sent, and never a command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/telnet_filter.h"

namespace {

constexpr char kIac = '\xff';

std::string FromCallerWhole(std::string_view bytes) {
  platform::TelnetFilter filter;
  std::string out;
  filter.FromCaller(bytes, out);
  if (out.size() > bytes.size()) std::abort();
  return out;
}

std::string FromCallerByteByByte(std::string_view bytes) {
  platform::TelnetFilter filter;
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t before = out.size();
    filter.FromCaller(bytes.substr(i, 1), out);
    if (out.size() > before + 1) std::abort();
  }
  return out;
}

// What a telnet client makes of the data it receives: IAC IAC is one 0xFF;
// an IAC before anything else would be a command the door never sends.
std::string ClientDecodes(std::string_view wire) {
  std::string data;
  for (size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] == kIac) {
      if (i + 1 == wire.size() || wire[i + 1] != kIac) std::abort();
      ++i;
    }
    data += wire[i];
  }
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (FromCallerWhole(bytes) != FromCallerByteByByte(bytes)) std::abort();

  // The filter's state from the caller's side has no say in what is sent.
  platform::TelnetFilter whole;
  std::string ignored, sent;
  whole.FromCaller(bytes, ignored);
  whole.ToCaller(bytes, sent);
  platform::TelnetFilter pieces;
  std::string sent_in_pieces;
  for (size_t i = 0; i < bytes.size(); ++i) pieces.ToCaller(bytes.substr(i, 1), sent_in_pieces);
  if (sent != sent_in_pieces) std::abort();

  size_t doubled = 0;
  for (char c : bytes) doubled += c == kIac ? 2 : 1;
  if (sent.size() != doubled) std::abort();
  if (ClientDecodes(sent) != bytes) std::abort();
  return 0;
}
