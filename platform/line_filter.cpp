// The door's bytes through the filters, piece by piece.
#include "platform/line_filter.h"

namespace platform {

void SendThroughFilters(std::string_view bytes, const std::vector<std::unique_ptr<LineFilter>>& filters,
                        const FilteredSend& send) {
  FilterRoom room;
  SendThroughFilters(bytes, filters, send, room);
}

void SendThroughFilters(std::string_view bytes, const std::vector<std::unique_ptr<LineFilter>>& filters,
                        const FilteredSend& send, FilterRoom& room) {
  // Nothing to convert is still a send: it may have to push out what the
  // line keeps.
  if (bytes.empty()) {
    send(bytes);
    return;
  }
  std::string& piece = room.piece;
  std::string& out = room.out;
  for (size_t at = 0; at < bytes.size(); at += kFilterSendPiece) {
    piece.assign(bytes.substr(at, kFilterSendPiece));
    // The door's bytes meet the filters in the opposite order to the
    // caller's: the one nearest the line goes last.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
      out.clear();
      (*it)->ToCaller(piece, out);
      piece.swap(out);
    }
    if (!send(piece)) return;
  }
}

}  // namespace platform
