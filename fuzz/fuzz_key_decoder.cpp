// The sysop keyboard's decoder on any bytes: every key it yields is one
// character or NUL and a scan code, a partial sequence is always decided by
// its deadline, and nothing is left held once time has passed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte spaces the pieces out in time; the rest is what the
  // terminal sent, fed in pieces of up to 7 bytes.
  if (size == 0) return 0;
  const int gap_ms = data[0] % 40;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  platform::KeyDecoder decoder({{"\x1b[A", platform::ExtendedKey(platform::scan::kUp)}}, 0x7F);
  int64_t now = 0;
  auto check = [](const std::string& key) {
    if (key.size() > 2) std::abort();
    if (key.size() == 2 && key[0] != '\0') std::abort();
  };
  for (size_t at = 0; at < bytes.size(); at += 7) {
    decoder.Feed(bytes.substr(at, 7), now);
    for (std::string key = decoder.Next(now); !key.empty(); key = decoder.Next(now)) check(key);
    now += gap_ms;
  }
  now += platform::kEscapeWaitMs + 1;
  for (std::string key = decoder.Next(now); !key.empty(); key = decoder.Next(now)) check(key);
  if (decoder.Waiting()) std::abort();
  return 0;
}
