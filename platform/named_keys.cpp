// The names of the keys and the caller's decoder.
#include "platform/named_keys.h"

#include <array>

#include "platform/keyboard.h"

namespace platform {

namespace {

constexpr int kBackspace = 8;

struct ScanName {
  unsigned char scan;
  NamedKey name;
};

constexpr std::array<ScanName, 22> kScanNames = {{
    {scan::kUp, NamedKey::kUp},         {scan::kDown, NamedKey::kDown},
    {scan::kLeft, NamedKey::kLeft},     {scan::kRight, NamedKey::kRight},
    {scan::kHome, NamedKey::kHome},     {scan::kEnd, NamedKey::kEnd},
    {scan::kPageUp, NamedKey::kPageUp}, {scan::kPageDown, NamedKey::kPageDown},
    {scan::kInsert, NamedKey::kInsert}, {scan::kDelete, NamedKey::kDelete},
    {scan::kF1, NamedKey::kF1},         {scan::kF2, NamedKey::kF2},
    {scan::kF3, NamedKey::kF3},         {scan::kF4, NamedKey::kF4},
    {scan::kF5, NamedKey::kF5},         {scan::kF6, NamedKey::kF6},
    {scan::kF7, NamedKey::kF7},         {scan::kF8, NamedKey::kF8},
    {scan::kF9, NamedKey::kF9},         {scan::kF10, NamedKey::kF10},
    {scan::kF11, NamedKey::kF11},       {scan::kF12, NamedKey::kF12},
}};

}  // namespace

std::optional<KeyPress> NameKey(std::string_view key) {
  if (key.size() == 2 && key[0] == '\0') {
    for (const ScanName& entry : kScanNames) {
      if (static_cast<unsigned char>(key[1]) == entry.scan) return KeyPress{entry.name};
    }
    return std::nullopt;
  }
  if (key.size() != 1) return std::nullopt;
  switch (key[0]) {
    case '\x1b': return KeyPress{NamedKey::kEsc};
    case '\r': return KeyPress{NamedKey::kEnter};
    case '\b':
    case '\x7f': return KeyPress{NamedKey::kBackspace};
    case '\t': return KeyPress{NamedKey::kTab};
    // What a terminal sends after CR for Enter (CR LF), never a key of its own.
    case '\n':
    case '\0': return std::nullopt;
    default: break;
  }
  if (static_cast<unsigned char>(key[0]) >= 0x80) return std::nullopt;
  return KeyPress{NamedKey::kCharacter, key[0]};
}

// No terminfo: the built-in table holds what callers' terminals send. Their
// bytes beyond ASCII are no keys a door asks for.
CallerKeyDecoder::CallerKeyDecoder() : decoder_({}, kBackspace, Charset::kOther) {}

void CallerKeyDecoder::Feed(uint8_t byte, int64_t now_ms) {
  const char c = static_cast<char>(byte);
  decoder_.Feed(std::string_view(&c, 1), now_ms);
}

std::optional<KeyPress> CallerKeyDecoder::Next(int64_t now_ms) {
  for (std::string key = decoder_.Next(now_ms); !key.empty(); key = decoder_.Next(now_ms)) {
    if (std::optional<KeyPress> named = NameKey(key)) return named;
  }
  return std::nullopt;
}

}  // namespace platform
