// The attach command: `--nodes` lists the running sessions of this user,
// `--attach N [--pid P]` hands this terminal to one as its sysop console.
// Which session, what is printed (the door's texts made safe for this
// terminal) and the exit status live here; the sockets and the terminal are
// the platform's (console_client.h). It starts no session and writes no log.
#pragma once

#include <string>

#include "framework/state/options.h"

namespace hingework {

// The exit status.
int RunAttachCommand(const CommandLine& options, const std::string& program);

}  // namespace hingework
