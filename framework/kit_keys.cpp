// The door authors' keys, over the key wait.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "framework/input/key_wait.h"
#include "framework/kit_call.h"
#include "hingework/keys.h"
#include "platform/named_keys.h"

namespace hingework {

namespace {

// The public names are the platform's, in the same order, and one more.
static_assert(static_cast<int>(KeyName::kCharacter) == static_cast<int>(platform::NamedKey::kCharacter));
static_assert(static_cast<int>(KeyName::kTab) == static_cast<int>(platform::NamedKey::kTab));

constexpr int64_t kMsPerSecond = 1000;

int64_t LimitMs(int seconds) { return std::max(seconds, 0) * kMsPerSecond; }

}  // namespace

Key WaitKey(const KeyOptions& options) {
  return KitCall([&options] {
    const std::optional<platform::KeyPress> key = WaitForKey(LimitMs(options.time_limit));
    if (!key) return Key{KeyName::kTimedOut};
    return Key{static_cast<KeyName>(key->name), key->character};
  });
}

char Choose(std::string_view keys, const ChooseOptions& options) {
  return KitCall([keys, &options] { return ChooseKey(keys, options.default_key, LimitMs(options.time_limit)); });
}

}  // namespace hingework
