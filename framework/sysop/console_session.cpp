// The session summary from the door state.
#include "framework/sysop/console_session.h"

#include <string>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/output/status_line.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/options.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace hingework {

namespace {

// Names what the descriptor was when the process started, not what it may be now. A kind without a
// name of its own, such as a closed one, becomes "descriptor".
std::string KindOf(int fd) {
  switch (platform::process().StartingDescriptor(fd)) {
    case platform::DescriptorKind::kSocket: return "socket";
    case platform::DescriptorKind::kListeningSocket: return "listening socket";
    case platform::DescriptorKind::kUnconnectedSocket: return "unconnected socket";
    case platform::DescriptorKind::kDatagramSocket: return "datagram socket";
    case platform::DescriptorKind::kTerminal: return "tty";
    case platform::DescriptorKind::kPipe: return "pipe";
    default: break;
  }
  return "descriptor";
}

// The kind of line, as start-up took it.
std::string LineText() {
  // The order of the tests matters: a local session has no line to describe, and a --connect
  // target is named before anything the drop file says about the line.
  if (NoLine()) return "local";
  const bool door32 = door.drop_file_kind == kind::kDoor32Sys;
  std::string text;
  if (!ConnectTarget(Options()).empty()) {
    text = "connect " + ConnectTarget(Options());
  } else if (UsesFossil() || (door32 && door.line_handle < 0)) {
    // A DOOR32.SYS with a negative handle names no usable descriptor, so it is described like the
    // FOSSIL case, by descriptor 0. A handle of 5 that is a socket gives "handle 5 socket" below.
    text = "/FD " + KindOf(0);
  } else if (door32) {
    text = "handle " + std::to_string(door.line_handle) + " " + KindOf(door.line_handle);
  } else {
    // The port's number also picks the environment variable: port 2 shows "COM2" and the value of
    // HINGEWORK_COM2.
    text = "COM" + std::to_string(door.com_port) + " " +
           platform::process().GetEnv("HINGEWORK_COM" + std::to_string(door.com_port));
  }
  // Added to whichever form was chosen above; a local session has returned before this.
  if (Options().telnet) text += " telnet";
  return text;
}

}  // namespace

// Both minute counts come from one call of CountTimeFigures, so they belong to the same moment.
platform::attach::SessionSummary DescribeSession() {
  platform::attach::SessionSummary summary;
  const TimeFigures figures = CountTimeFigures();
  summary.node = door.node_number;
  summary.caller = door.user_name;
  summary.minutes_left = figures.minutes_left;
  summary.minutes_in_door = figures.minutes_in_door;
  summary.line = LineText();
  // The file as it is on disk, not as the configuration spelt it.
  if (!door.drop_file_path.empty()) summary.drop_file = platform::ResolvePath(LocalPath(door.drop_file_path));
  return summary;
}

}  // namespace hingework
