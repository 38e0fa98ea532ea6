// The attach command's side of the console socket: the sessions of this
// user's doors (and root's) found by their names and asked what they are,
// and this terminal handed to one of them as its sysop console until it
// detaches, with every window-size change forwarded, the F5 shell run here
// (in the sysop's own session, with job control) and the terminal put back
// whatever becomes of the door. A name held by a process of another user is
// never sent a byte, let alone the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/attach_protocol.h"
#include "platform/linux/console_socket.h"

namespace platform {

struct FoundSession {
  enum class Standing : uint8_t {
    kAnswered,  // a door of this user or root, which said what it is
    kForeign,   // the name is held by another user's process: nothing sent
    kRefused,   // the door would not say; `refusal` tells why
    kSilent,    // no answer in time, or the name went away meanwhile
  };
  std::string name;
  ConsoleName where;
  PeerCredentials peer;
  Standing standing = Standing::kSilent;
  attach::SessionSummary summary;
  std::string refusal;
};

// The sessions listening under this user's names and root's, of one node or
// (node < 0) of all, in order of node and instance.
std::vector<FoundSession> FindSessions(int node, std::string_view base = kConsoleBase);

enum class AttachEnd : uint8_t {
  kDetached,    // the door let go (Ctrl-], the terminal closed, the session ended)
  kRefused,     // the door said no
  kDoorGone,    // the door went away without a word: the terminal was put back here
  kNoTerminal,  // standard input is not a terminal, or TERM is not set
  kVanished,    // the session found is not there any more
  kKilled,      // a signal ended the command: the terminal was put back
};

struct AttachOutcome {
  AttachEnd end = AttachEnd::kDetached;
  // The door's word (why it refused or let go), or what went wrong here.
  std::string message;
  int signal = 0;  // for kKilled
};

// Hands this terminal (standard input's) to the session found, and returns
// once it is back.
AttachOutcome AttachTerminal(const FoundSession& session);

}  // namespace platform
