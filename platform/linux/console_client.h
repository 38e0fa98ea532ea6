// The attach command's side of the console socket: the sessions in this
// user's console directories (root: in every user's) found by their names
// and asked what they are, and this terminal handed to one of them as its
// sysop console until it detaches, with every window-size change forwarded,
// the F5 shell run here (in the sysop's own session, with job control) and
// the terminal put back whatever becomes of the door. A socket served by a
// process of a user other than the directory's (or root) is never sent a
// byte. The terminal itself goes only to a door of this same user: to any
// other (root attaching to a user's door) it is a pty of this command's
// that the door gets, relayed here and closed at the detach, so that door
// can never keep this terminal or read what is typed on it later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/attach_protocol.h"
#include "platform/linux/console_dir.h"
#include "platform/linux/console_socket.h"

namespace platform {

struct FoundSession {
  enum class Standing : uint8_t {
    kAnswered,       // a door of the directory's user or root, which said what it is
    kForeign,        // the socket is served by a process of another user: nothing sent
    kRefused,        // the door would not say; `refusal` tells why
    kKernelRefused,  // the kernel would not connect this user; `refusal` tells why
    kGone,           // nobody listens there any more: a door that was killed
    kSilent,         // no answer in time
  };
  std::string directory;  // the console directory
  uint32_t owner = 0;     // its user, whom the door runs as (or root)
  ConsoleName where;
  std::string name;  // the socket's path
  PeerCredentials peer;
  Standing standing = Standing::kSilent;
  attach::SessionSummary summary;
  std::string refusal;
};

struct FoundSessions {
  std::vector<FoundSession> sessions;
  // Console sockets elsewhere (other users', or in places not looked in),
  // counted from the kernel's table without a byte sent to them.
  int elsewhere = 0;
};

// The sessions of one node (node < 0: of all) in the console directories
// this user may reach: its own, and every user's for root; by node, this
// user's first, by instance.
FoundSessions FindSessions(int node, const ConsolePlaces& places = ConsolePlaces::FromEnvironment());

enum class AttachEnd : uint8_t {
  kDetached,       // the door let go (Ctrl-], the terminal closed, the session ended)
  kRefused,        // the door said no
  kKernelRefused,  // the kernel would not let this user connect
  kDoorGone,       // the door went away without a word: the terminal was put back here
  kNoTerminal,     // standard input is no terminal of a usable kind (TERM, its size)
  kVanished,       // the session found is gone
  kKilled,         // a signal ended the command: the terminal was put back
};

struct AttachOutcome {
  AttachEnd end = AttachEnd::kDetached;
  // The door's word (why it refused or let go), or what went wrong here.
  std::string message;
  int signal = 0;  // for kKilled
};

// Hands this terminal (standard input's), or a pty relayed to it, to the
// session found, and returns once it is back.
AttachOutcome AttachTerminal(const FoundSession& session);

}  // namespace platform
