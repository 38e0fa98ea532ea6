// The attach protocol's framing and its decoder: the states as tables of byte
// ranges (byte_table.h), the bounds of every message type beside them, and
// the session summary's fields.
#include "platform/attach_protocol.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/byte_table.h"

namespace platform::attach {

using State = Decoder::State;

// Feed looks up the current state and byte in kTables and gets an action and a next state. The
// action can override that next state: an unknown type letter or a length out of bounds goes to
// kBroken, and an empty body goes straight back to kType.
struct Decoder::Parser {
  enum class Do : uint8_t {
    kType,    // a type letter: is it one the sender sends?
    kReject,  // no message starts with this byte
    kHigh,    // the length's high byte
    kLow,     // its low byte: the body's bounds are checked
    kBody,    // the body, taken as a run
    kIgnore,  // broken: nothing is taken any more
  };
  using Tables = ByteTable<Do, State>;
  using Range = Tables::Range;
  static constexpr int kStates = 5;

  static constexpr Range kTypeByte[] = {
      {0x00, 'A' - 1, Do::kReject, State::kBroken},
      {'A', 'Z', Do::kType, State::kLengthHigh},
      {'Z' + 1, 0xFF, Do::kReject, State::kBroken},
  };
  static constexpr Range kLengthHigh[] = {{0x00, 0xFF, Do::kHigh, State::kLengthLow}};
  // An empty body completes the message here; a length out of the type's
  // bounds breaks the decoder.
  static constexpr Range kLengthLow[] = {{0x00, 0xFF, Do::kLow, State::kBody}};
  // Back to kType once the body is whole.
  static constexpr Range kBody[] = {{0x00, 0xFF, Do::kBody, State::kBody}};
  static constexpr Range kBroken[] = {{0x00, 0xFF, Do::kIgnore, State::kBroken}};

  // In the order of State.
  static constexpr std::array<Tables::Table, kStates> kTables = Tables::InStateOrder({
      {State::kType, Tables::Expand(kTypeByte)},
      {State::kLengthHigh, Tables::Expand(kLengthHigh)},
      {State::kLengthLow, Tables::Expand(kLengthLow)},
      {State::kBody, Tables::Expand(kBody)},
      {State::kBroken, Tables::Expand(kBroken)},
  });

  // What each side sends, and how long each body may be.
  struct Bounds {
    Sender from;
    char type;
    uint16_t min;
    uint16_t max;
  };
  // Find matches on sender and letter together, so a letter the other side owns is refused like an
  // unknown one. A new message type needs a row here before the decoder takes it.
  static constexpr Bounds kBounds[] = {
      {Sender::kAttachCommand, kHello, 1, 8},
      {Sender::kAttachCommand, kTermType, 1, 128},
      {Sender::kAttachCommand, kTerminfo, 0, 4096},
      {Sender::kAttachCommand, kTerminfoDirs, 0, 4096},
      {Sender::kAttachCommand, kCodeset, 0, 64},
      {Sender::kAttachCommand, kWindowSize, 4, 4},
      {Sender::kAttachCommand, kAttach, 0, 0},
      {Sender::kAttachCommand, kShellDone, 0, 0},
      {Sender::kDoor, kSession, 0, 2048},
      {Sender::kDoor, kRefused, 1, 512},
      {Sender::kDoor, kAttached, 0, 0},
      {Sender::kDoor, kRunShell, 0, 4096},
      {Sender::kDoor, kDetached, 0, 512},
  };

  // A letter outside A to Z would never reach the kType action, because kTypeByte rejects it
  // first.
  static constexpr bool BoundsHold() {
    for (const Bounds& b : kBounds) {
      if (b.min > b.max || b.max > kMaxBody || b.type < 'A' || b.type > 'Z') return false;
    }
    return true;
  }

  // Null when that sender has no such message. Feed breaks on null at the type letter, which is
  // why its kLow step can use the result unchecked.
  static const Bounds* Find(Sender from, char type) {
    for (const Bounds& b : kBounds) {
      if (b.from == from && b.type == type) return &b;
    }
    return nullptr;
  }
};

static_assert(Decoder::Parser::BoundsHold(), "a body bound beyond kMaxBody, or a type that is no capital letter");

// The length goes out high byte first: a body of 300 bytes gives 0x01, 0x2C. Nothing is checked
// against kBounds here, so the caller keeps the body within its type's bounds.
std::string Encode(char type, std::string_view body) {
  std::string out;
  out.reserve(3 + body.size());
  out += type;
  out += static_cast<char>((body.size() >> 8) & 0xFF);
  out += static_cast<char>(body.size() & 0xFF);
  out.append(body);
  return out;
}

// All progress is kept in members, so a message may be split at any byte across calls. Messages
// completed before a break stay in `out` even though the result is false.
bool Decoder::Feed(std::string_view bytes, std::vector<Message>& out) {
  using Do = Parser::Do;
  for (size_t i = 0; i < bytes.size() && state_ != State::kBroken;) {
    // A plain char may be signed, and a byte from 0x80 up would then index before the table.
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    const auto t = Parser::kTables[static_cast<size_t>(state_)][byte];
    State next = t.next;
    switch (t.action) {
      case Do::kType:
        type_ = static_cast<char>(byte);
        if (Parser::Find(from_, type_) == nullptr) next = State::kBroken;
        break;
      case Do::kReject:
      case Do::kIgnore: break;
      // Plain assignment drops the previous message's length; the low byte is then OR-ed in.
      case Do::kHigh: length_ = static_cast<size_t>(byte) << 8; break;
      case Do::kLow: {
        length_ |= byte;
        const Parser::Bounds* bounds = Parser::Find(from_, type_);
        body_.clear();
        if (length_ < bounds->min || length_ > bounds->max) {
          next = State::kBroken;
        } else if (length_ == 0) {
          // Delivered now, because kBody acts only when another byte arrives and the message would
          // wait for that.
          out.push_back({type_, {}});
          next = State::kType;
        }
        break;
      }
      case Do::kBody: {
        // The run ends with the body or with the input, whichever is first: with length 10, 4
        // bytes held and 20 left, it takes 6. It is at least 1, as a whole body never stays in
        // kBody, so the loop always advances.
        const size_t run = std::min(length_ - body_.size(), bytes.size() - i);
        body_.append(bytes.substr(i, run));
        i += run;
        if (body_.size() == length_) {
          out.push_back({type_, std::move(body_)});
          // A moved-from string has no specified content, and the next body is measured from its
          // size.
          body_.clear();
          state_ = State::kType;
        }
        // Skips the shared step below: `i` is already past the run, and `next` would put the state
        // back to kBody.
        continue;
      }
    }
    state_ = next;
    ++i;
  }
  return state_ != State::kBroken;
}

std::string EncodeWindowSize(int rows, int cols) {
  // Keeps each number within two bytes; a negative one becomes 0.
  auto clamp = [](int n) { return static_cast<unsigned>(std::clamp(n, 0, 0xFFFF)); };
  const unsigned r = clamp(rows), c = clamp(cols);
  const char body[4] = {static_cast<char>(r >> 8), static_cast<char>(r & 0xFF), static_cast<char>(c >> 8),
                        static_cast<char>(c & 0xFF)};
  // The size is given because the bytes may be zero: 25 x 80 is 0, 25, 0, 80.
  return Encode(kWindowSize, std::string_view(body, 4));
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): rows, then columns, as the message carries them
bool DecodeWindowSize(std::string_view body, int& rows, int& cols) {
  // Only the size is checked, and on failure the outputs are untouched. Values up to 65535 come
  // through, so the limits are left to WindowSizeInRange.
  if (body.size() != 4) return false;
  auto at = [&body](size_t i) { return static_cast<int>(static_cast<uint8_t>(body[i])); };
  rows = at(0) << 8 | at(1);
  cols = at(2) << 8 | at(3);
  return true;
}

bool WindowSizeInRange(int rows, int cols) {
  return rows >= 0 && cols >= 0 && rows <= kMaxWindowRows && cols <= kMaxWindowCols;
}

std::string WindowSizeRefusal(int rows, int cols) {
  return "window size " + std::to_string(rows) + " x " + std::to_string(cols) + " is out of range";
}

namespace {

// The summary's fields, NUL-separated, in this order; texts are cut to their
// bound, so the whole always fits its message.
constexpr size_t kSummaryFields = 9;
// Bounds in bytes. The texts take at most 1780, the eight separators 8, the attached flag 1 and
// five numbers of up to 11 characters 55: 1844 in all, under kSession's 2048.
constexpr size_t kCallerBound = 80;
constexpr size_t kLineBound = 200;
constexpr size_t kDropFileBound = 1500;

// A NUL left inside a text would split it into two fields and shift all that follow.
std::string Field(std::string_view text, size_t bound) {
  std::string field(text.substr(0, bound));
  std::replace(field.begin(), field.end(), '\0', ' ');
  return field;
}

// The whole text must be one decimal number. Ten characters hold the largest int, 2147483647; a
// larger ten-digit value fails as out of range.
bool Number(std::string_view text, int& n) {
  if (text.empty() || text.size() > 10) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, n);
  return error == std::errc() && stop == end;
}

}  // namespace

// DecodeSummary reads these fields by index, so the order must change in both together.
std::string EncodeSummary(const SessionSummary& s) {
  const std::string fields[kSummaryFields] = {
      std::to_string(s.node),        std::to_string(s.instance),         std::to_string(s.pid),
      Field(s.caller, kCallerBound), std::to_string(s.minutes_left),     std::to_string(s.minutes_in_door),
      Field(s.line, kLineBound),     Field(s.drop_file, kDropFileBound), s.attached ? "1" : "0",
  };
  std::string body;
  for (size_t i = 0; i < kSummaryFields; ++i) {
    if (i > 0) body += '\0';
    body += fields[i];
  }
  return Encode(kSession, body);
}

// Fills a local summary first, so `s` is unchanged when any field is refused.
bool DecodeSummary(std::string_view body, SessionSummary& s) {
  std::vector<std::string_view> fields;
  size_t from = 0;
  for (;;) {
    const size_t nul = body.find('\0', from);
    fields.push_back(body.substr(from, nul == std::string_view::npos ? std::string_view::npos : nul - from));
    // Stops at a tenth field, which is enough to refuse the body without splitting the rest.
    if (nul == std::string_view::npos || fields.size() > kSummaryFields) break;
    from = nul + 1;
  }
  if (fields.size() != kSummaryFields) return false;
  SessionSummary got;
  if (!Number(fields[0], got.node) || !Number(fields[1], got.instance) || !Number(fields[2], got.pid) ||
      !Number(fields[4], got.minutes_left) || !Number(fields[5], got.minutes_in_door)) {
    return false;
  }
  if (fields[8] != "0" && fields[8] != "1") return false;
  got.caller = fields[3];
  got.line = fields[6];
  got.drop_file = fields[7];
  got.attached = fields[8] == "1";
  s = std::move(got);
  return true;
}

}  // namespace platform::attach
