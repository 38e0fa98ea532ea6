// A filter on the caller's line, between the transport and the door: what
// the caller sends comes through FromCaller before the door sees it, what the
// door sends goes through ToCaller on its way out. A filter keeps what it
// needs of a sequence split across two calls, so a piece boundary changes
// nothing. The door's own output code never knows a filter is there.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class LineFilter {
 public:
  virtual ~LineFilter() = default;
  // Appends to `out` what the door must see of `bytes`.
  virtual void FromCaller(std::string_view bytes, std::string& out) = 0;
  // Appends to `out` what the caller must receive for `bytes`.
  virtual void ToCaller(std::string_view bytes, std::string& out) = 0;
};

}  // namespace platform
