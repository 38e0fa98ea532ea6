// PlanLineFor and what it is made of.
#include "framework/ending/line_plan.h"

#include "framework/dropfiles/drop_file_common.h"

namespace hingework {

namespace {

void NotALine(LinePlan& plan, int handle, const std::string& what) {
  plan.problem = "DOOR32.SYS names handle " + std::to_string(handle) + ", which " + what;
  plan.subject = HandleName(handle);
  plan.known_only_under_the_bbs = true;
}

// The line a DOOR32.SYS names, checked against what the descriptors really
// are: BBSes disagree on what the pair means, and what is open wins.
void PlanDoor32Line(const LineFacts& facts, LinePlan& plan) {
  platform::LineSettings& settings = plan.settings;
  const int handle = facts.handle;
  const platform::DescriptorKind kind = handle >= 0 ? facts.handle_kind : platform::DescriptorKind::kClosed;
  const bool inherited_pair = platform::IsLineKind(facts.fd0) && platform::IsLineKind(facts.fd1);
  // Read as a number, "abc" would be handle 0: the sysop's terminal, maybe.
  if ((IsLineType(facts.line_type, LineType::kSerial) || IsLineType(facts.line_type, LineType::kSocket)) &&
      !HoldsNumber(facts.handle_line)) {
    plan.problem =
        "DOOR32.SYS line 2, the handle of the caller's line, " +
        (facts.handle_line.empty() ? std::string("is empty") : "is \"" + facts.handle_line + "\", not a number");
    plan.subject = facts.drop_file;
    return;
  }
  switch (static_cast<LineType>(facts.line_type)) {
    case LineType::kLocal:  // local, but the socket it names is the caller's (LocalTypeNamesASocket)
      plan.what = "descriptor " + std::to_string(handle) + ", " + WhatTheDescriptorIs(kind) + " (DOOR32.SYS 0/" +
                  std::to_string(handle) + ", as WWIV writes it for its socket)";
      // In WWIV's STDIO mode descriptors 0 and 1 are a pty it relays to the
      // caller: never the sysop's.
      settings.headless = true;
      break;
    case LineType::kSocket:  // telnet or a socket: the handle, or fd 0 and 1 when it is -1
      if (handle < 0) {
        plan.what = "standard input and output (DOOR32.SYS " + std::to_string(facts.line_type) + "/" +
                    std::to_string(handle) + ")";
        if (!inherited_pair)
          NotALine(plan, handle, "leaves the caller on standard input and output, which are no line");
        settings.fossil = true;
        return;
      }
      plan.what = "descriptor " + std::to_string(handle) + ", " + WhatTheDescriptorIs(kind) + " (DOOR32.SYS 2/" +
                  std::to_string(handle) + ")";
      break;
    case LineType::kSerial:  // a serial line: a terminal, whose carrier is DCD
      plan.what = "serial descriptor " + std::to_string(handle) + " (DOOR32.SYS 1/" + std::to_string(handle) + ")";
      if (handle < 0 || kind != platform::DescriptorKind::kTerminal) {
        NotALine(plan, handle,
                 handle < 0 ? std::string("is no descriptor")
                            : std::string(WhatTheDescriptorIs(kind)) + ", not the serial terminal line type 1 needs");
      }
      settings.serial_descriptor = true;
      break;
    default:
      plan.problem =
          "DOOR32.SYS names line type " + std::to_string(facts.line_type) + " (0 local, 1 serial, 2 telnet or socket)";
      plan.subject = "line type " + std::to_string(facts.line_type);
      return;
  }
  settings.descriptor = handle;
  // fd 0 of a pty may be open for reading only: what goes out goes to fd 1
  // of the same pty.
  if (handle == 0 && facts.fd0_is_fd1) settings.descriptor_out = 1;
}

// What descriptor `fd` (0 or 1) is.
platform::DescriptorKind StandardKind(const LineFacts& facts, int fd) { return fd == 0 ? facts.fd0 : facts.fd1; }

// Whatever made it so, the one handle that becomes the line must carry the
// caller both ways: on a pipe or a socket with no peer the first read or
// write fails, and would pass for the caller hanging up.
void RequireACaller(const LineFacts& facts, LinePlan& plan) {
  const int handle = plan.settings.descriptor;  // only ever the drop file's
  if (handle < 0 || !plan.problem.empty()) return;
  if (!platform::CarriesACaller(facts.handle_kind)) NotALine(plan, handle, WhatTheDescriptorIs(facts.handle_kind));
}

}  // namespace

const char* WhatTheDescriptorIs(platform::DescriptorKind kind) {
  switch (kind) {
    case platform::DescriptorKind::kClosed: return "is not open";
    case platform::DescriptorKind::kRegularFile: return "is a regular file";
    case platform::DescriptorKind::kOtherDevice: return "is /dev/null or another device that is not a terminal";
    case platform::DescriptorKind::kTerminal: return "is a terminal";
    case platform::DescriptorKind::kSocket: return "is a socket";
    case platform::DescriptorKind::kListeningSocket: return "is a listening socket, not a connection";
    case platform::DescriptorKind::kUnconnectedSocket: return "is a socket that is not connected";
    case platform::DescriptorKind::kDatagramSocket: return "is a datagram or packet socket, not a byte stream";
    case platform::DescriptorKind::kPipe: return "is a pipe, which carries bytes one way only";
    case platform::DescriptorKind::kOther: break;
  }
  return "is not a socket, a terminal or a pipe";
}

std::string HandleName(int handle) { return "handle " + std::to_string(handle); }

std::string SerialDeviceVariable(int com_port) { return "HINGEWORK_COM" + std::to_string(com_port); }

bool LocalTypeNamesASocket(const LineFacts& facts) {
  return facts.door32 && IsLineType(facts.line_type, LineType::kLocal) && !facts.inherited && facts.handle > 2 &&
         facts.handle_kind == platform::DescriptorKind::kSocket;
}

std::string LocalSessionProblemFor(const LineFacts& facts) {
  int fd = -1;
  for (int standard : {0, 1}) {
    if (StandardKind(facts, standard) != platform::DescriptorKind::kTerminal) {
      fd = standard;
      break;
    }
  }
  if (fd < 0) return {};
  std::string why = "the drop file says the session is local";
  if (facts.door32 && IsLineType(facts.line_type, LineType::kLocal)) {
    why = "DOOR32.SYS says line type 0 (local)";
    if (facts.handle > 2) {
      why += " and names handle " + std::to_string(facts.handle) + ", which " + WhatTheDescriptorIs(facts.handle_kind);
    }
  }
  return why + "; a local session needs descriptors 0 and 1 to be a terminal, and descriptor " + std::to_string(fd) +
         " " + WhatTheDescriptorIs(StandardKind(facts, fd)) +
         (facts.inherited ? "" : " (start the door with /FD when the BBS hands the caller over on them)");
}

LinePlan PlanLineFor(const LineFacts& facts) {
  LinePlan plan;
  platform::LineSettings& settings = plan.settings;
  settings.port = facts.com_port;
  settings.irq = facts.com_irq;
  settings.fossil = facts.inherited;
  settings.flow = 3;
  settings.telnet = facts.telnet;
  settings.charset = facts.charset;
  if (!facts.connect_target.empty()) {
    // Over /FD and the drop file's handle: the BBS waits for this one.
    settings.fossil = false;
    settings.connect_port = facts.connect_port;
    settings.connect_path = facts.connect_path;
    // The BBS keeps descriptors 0 and 1 (ENiGMA½ a pty it reads no more).
    settings.headless = true;
    plan.what = "a connection to " + facts.connect_target + " (--connect), made when the door starts";
  } else if (settings.fossil) {
    plan.what = "standard input and output (/FD)";
  } else if (facts.door32) {
    PlanDoor32Line(facts, plan);
  } else {
    settings.device = facts.device;
    plan.what =
        "COM" + std::to_string(facts.com_port) + " on " + (settings.device.empty() ? "no device" : settings.device);
    // The door does not guess a device: a BBS that hands the caller over on
    // standard input and output but forgot /FD would otherwise give the
    // caller's terminal the sysop's console.
    if (settings.device.empty()) {
      const std::string variable = SerialDeviceVariable(facts.com_port);
      plan.problem = "no device for COM" + std::to_string(facts.com_port) +
                     ": start the door with /FD when the BBS hands the caller over on standard input and output, "
                     "or set " +
                     variable + " to the serial device";
      plan.subject = variable;
    }
  }
  RequireACaller(facts, plan);
  return plan;
}

}  // namespace hingework
