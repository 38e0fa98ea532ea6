// The caller's line at start-up: the facts its plan is made from, gathered
// from the process, the options and the drop file; whether the session is
// local; and the line opened, or the door ended for want of it.
#include "framework/ending/open_line.h"

#include <string>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/dropfiles/text_drop_file.h"
#include "framework/ending/error_trap.h"
#include "framework/ending/line_plan.h"
#include "framework/ending/session_end.h"
#include "framework/output/screen_control.h"
#include "framework/output/text_writer.h"
#include "framework/state/command_line.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "framework/state/options.h"
#include "platform/failure.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace hingework {

namespace {

// Gathers the facts about the caller's line, passes them to the pure planner PlanLineFor and acts
// on its answer. PlanLine, DecideWhetherLocal and LocalSessionProblem each gather the facts
// afresh, so each sees the door state as it stands at the call and the drop file must have been
// read first. OpenLine takes its settings through SessionLineSettings, which ends the door on a
// plan with a problem, then opens the line and picks the failure to report by the kind of line
// that was planned.
LineFacts FactsNow() {
  platform::Process& process = platform::process();
  const CommandLine& options = Options();
  LineFacts facts;
  facts.fd0 = process.StartingDescriptor(0);
  facts.fd1 = process.StartingDescriptor(1);
  facts.fd0_is_fd1 = process.SameStartingDescriptor(0, 1);
  facts.door32 = door.drop_file_kind == kind::kDoor32Sys;
  facts.line_type = door.line_type;
  facts.handle = door.line_handle;
  // A negative handle is never looked up and counts as closed; with line type 2 it means standard
  // input and output instead.
  facts.handle_kind =
      door.line_handle >= 0 ? process.StartingDescriptor(door.line_handle) : platform::DescriptorKind::kClosed;
  if (facts.door32) {
    facts.handle_line = KeptLine(2);
    // Only a handle that is no number sends the sysop to the file itself.
    if ((IsLineType(facts.line_type, LineType::kSerial) || IsLineType(facts.line_type, LineType::kSocket)) &&
        !HoldsNumber(facts.handle_line)) {
      facts.drop_file = KeptDropFile(door.drop_file_path).Named();
    }
  }
  facts.inherited = UsesFossil();
  facts.telnet = options.telnet;
  facts.charset = options.charset;
  facts.connect_target = ConnectTarget(options);
  facts.connect_port = options.connect_port;
  facts.connect_path = options.connect_path;
  facts.com_port = door.com_port;
  facts.com_irq = door.com_irq;
  // Looked up whatever the drop file's kind, though the planner uses it only for a plain COM port;
  // com_port 2 reads HINGEWORK_COM2.
  facts.device = process.GetEnv(SerialDeviceVariable(door.com_port));
  return facts;
}

bool Connects() { return !ConnectTarget(Options()).empty(); }

[[noreturn]] void LineFails(const LinePlan& plan) {
  // The subject decides the code: the planner puts a variable name there when a COM port has no
  // device, and a handle, a line type or the drop file otherwise. The prefix must therefore match
  // what SerialDeviceVariable builds.
  EndForFailure(
      exit_status::kLine,
      plan.subject.rfind("HINGEWORK_COM", 0) == 0 ? platform::code::kDeviceUnavailable : platform::code::kBadFileNumber,
      site::kStartupTail, plan.subject, "line: " + plan.problem);
}

[[noreturn]] void SerialDeviceUnusable(const std::string& device) {
  EndForFailure(exit_status::kLine, platform::code::kDeviceUnavailable, site::kStartupTail, device,
                "line: the serial device of COM" + std::to_string(door.com_port) + " cannot be opened as a terminal");
}

}  // namespace

LinePlan PlanLine() { return PlanLineFor(FactsNow()); }

platform::LineSettings SessionLineSettings() {
  const LinePlan plan = PlanLine();
  if (!plan.problem.empty()) LineFails(plan);
  return plan.settings;
}

void DecideWhetherLocal() {
  door.local_mode = door.baud_rate == "LOCAL";
  // Type 0 naming handle 5, a connected socket, without /FD goes on to become remote; naming
  // handle 2 it stays local, as the handle must be above 2. A local test session stays local even
  // with --connect.
  if (!door.local_mode || LocalTestSession() || !(Connects() || LocalTypeNamesASocket(FactsNow()))) return;
  // A caller on a line after all. DOOR32.SYS is never written back, so its
  // rate can be taken as read again where its reader put "LOCAL".
  if (door.drop_file_kind == kind::kDoor32Sys) {
    // CheckTimeouts takes a session as local only while local_mode is set and the rate reads
    // "LOCAL", so both are replaced here.
    door.baud_rate = KeptLine(3);
    door.port_rate = door.baud_rate;
    door.com_port = 1;
  }
  door.local_mode = false;
}

std::string LocalSessionProblem() { return LocalSessionProblemFor(FactsNow()); }

void OpenLine() {
  platform::Line& line = platform::line();
  const platform::LineSettings settings = SessionLineSettings();
  // A --connect plan has fossil off and takes no descriptor from the drop file, so it would pass
  // for a serial device; its failure is therefore tested before the device's.
  const bool device = !settings.fossil && settings.descriptor < 0;
  door.fossil_status = static_cast<int16_t>(line.Open(settings));
  if (Connects() && door.fossil_status != platform::kDriverPresent) {
    const std::string target = ConnectTarget(Options());
    EndForFailure(exit_status::kLine, platform::code::kDeviceUnavailable, site::kStartupTail, target,
                  "line: cannot connect to " + target + " (--connect): " + line.WhyNotOpen());
  }
  if (device && door.fossil_status != platform::kDriverPresent) SerialDeviceUnusable(settings.device);
  if (!settings.fossil && settings.descriptor >= 0 && door.fossil_status != platform::kDriverPresent) {
    EndForFailure(exit_status::kLine, platform::code::kBadFileNumber, site::kStartupTail,
                  HandleName(settings.descriptor),
                  "line: " + HandleName(settings.descriptor) + " cannot be used as the caller's line");
  }
  // Unlike the failures above, this one ends through EndSession, so the farewell and the
  // write-back still run. TellFailure has to come before it, since EndSession does not return.
  if (settings.fossil && door.fossil_status != platform::kDriverPresent) {
    ClearScreen(0);
    WriteText("Fossil driver not initialized!",
              {.fg = 12, .row = 10, .col = 1, .centre = true, .newline = true, .blink = true});
    DelaySeconds(5);
    TellFailure(platform::code::kDeviceUnavailable, site::kStartupTail, "standard input and output",
                "line: /FD, but standard input and output are not a pty, a connected socket or a pipe");
    EndSession("Y", exit_status::kLine);
  }
  // Reached only with the driver present: the tests above cover a connection, a device, a
  // descriptor and standard input and output, and each ends the door.
  line.ArmNotice();
}

}  // namespace hingework
