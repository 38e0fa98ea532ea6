// A filter on the caller's line, between the transport and the door: what
// the caller sends comes through FromCaller before the door sees it, what the
// door sends goes through ToCaller on its way out. A filter keeps what it
// needs of a sequence split across two calls, so a piece boundary changes
// nothing. The door's own output code never knows a filter is there.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class LineFilter {
 public:
  virtual ~LineFilter() = default;
  // Appends to `out` what the door must see of `bytes`.
  virtual void FromCaller(std::string_view bytes, std::string& out) = 0;
  // Appends to `out` what the caller must receive for `bytes`.
  virtual void ToCaller(std::string_view bytes, std::string& out) = 0;
};

// How much of what the door sends is converted at a time.
constexpr size_t kFilterSendPiece = 16 * 1024;

// Takes one converted piece to the line; false when the line dropped it (a
// hang-up, or a signal to go while the caller takes nothing).
using FilteredSend = std::function<bool(std::string_view converted)>;

// Sends `bytes` through `filters` (the one nearest the line last) a piece
// at a time. Once the line drops a piece the rest is neither converted nor
// sent: what the caller never gets costs nothing.
void SendThroughFilters(std::string_view bytes, const std::vector<std::unique_ptr<LineFilter>>& filters,
                        const FilteredSend& send);
// The same with the caller's own room for the pieces, kept from one send to
// the next.
struct FilterRoom {
  std::string piece;
  std::string out;
};
void SendThroughFilters(std::string_view bytes, const std::vector<std::unique_ptr<LineFilter>>& filters,
                        const FilteredSend& send, FilterRoom& room);

}  // namespace platform
