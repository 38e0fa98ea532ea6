// Terminfo strings on any bytes, expanded as the painter expands cursor
// addressing and colours: with any two parameters it never crashes and
// never does arithmetic C leaves undefined, and what it yields grows with
// the string alone: a few bytes for each, whatever its numbers say, and
// padding adds at most 5 s of pad characters to the whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/terminal_strings.h"

namespace {

// The widest printf conversion ("%64d", or "%#.64x" and its "0x") is under
// 17 bytes for each of its own.
constexpr size_t kMostPerByte = 17;
// Line speeds as curses reports them.
constexpr int kBauds[] = {0, 300, 1200, 9600, 38400, 115200, 4000000};

int TakeInt(const uint8_t* data) {
  uint32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two parameters, the padding's settings, then the string.
  constexpr size_t kHead = 2 * sizeof(uint32_t) + 2;
  if (size < kHead) return 0;
  const int p1 = TakeInt(data);
  const int p2 = TakeInt(data + 4);
  platform::Padding padding;
  padding.baud = kBauds[data[8] % std::size(kBauds)];
  padding.from_baud = data[8] & 0x80 ? 9600 : -1;
  padding.flow_control = (data[9] & 1) != 0;
  padding.no_filler = (data[9] & 2) != 0;
  padding.filler = static_cast<char>(data[9] >> 2);
  const int affected = data[9] >> 4;
  std::string_view cap(reinterpret_cast<const char*>(data + kHead), size - kHead);

  const std::string expanded = platform::ExpandParameters(cap, p1, p2);
  if (expanded.size() > kMostPerByte * cap.size()) std::abort();
  const std::string padded = platform::WithPadding(expanded, padding, affected);
  // At most 5 s of pad characters in all, at 9 bits a character.
  const size_t most_pad = static_cast<size_t>(5000LL * padding.baud / 9000);
  if (padded.size() > expanded.size() + most_pad) std::abort();
  return 0;
}
