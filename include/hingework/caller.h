// Hingework for door authors: who the caller is, as the BBS's drop file says
// (or the sysop, in a local test session).
#pragma once

#include <cstdint>
#include <string>

namespace hingework {

struct CallerView {
  std::string name;
  std::string alias;
  std::string bbs_name;
  int node = 1;
  int minutes_left = 0;
  int32_t security_level = 0;
  bool ansi = false;    // the caller's terminal takes ANSI positioning and colour
  bool colour = false;  // and the caller wants colour
  bool local = false;   // no caller's line: a local session
};

// A copy: changing it changes nothing in the session.
CallerView Caller();

}  // namespace hingework
