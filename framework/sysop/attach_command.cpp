// --nodes and --attach.
#include "framework/sysop/attach_command.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/session/error_trap.h"
#include "platform/linux/console_client.h"
#include "platform/shown_text.h"
#include "platform/terminal.h"

namespace hingework {

namespace {

using platform::FoundSession;
using Standing = platform::FoundSession::Standing;

using platform::TextKind;

// Pads to `width` characters, counting a UTF-8 sequence as one.
std::string Padded(const std::string& text, size_t width) {
  size_t characters = 0;
  for (char c : text) characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

class Report {
 public:
  explicit Report(std::string program)
      : program_(std::move(program)), charset_(platform::CharsetOfCodeset(platform::LocalCodeset())) {}

  void Say(const std::string& text) const { std::fprintf(stderr, "%s: %s\n", program_.c_str(), text.c_str()); }
  std::string Door(const std::string& text) const { return platform::ShownText(text, TextKind::kName, charset_); }
  std::string Caller(const std::string& text) const { return platform::ShownText(text, TextKind::kCp437, charset_); }

  static void Heading(std::FILE* out) {
    std::fprintf(out, "%4s %4s %8s  %s %4s %7s  %s %s\n", "NODE", "INST", "PID", Padded("CALLER", 25).c_str(), "LEFT",
                 "IN DOOR", Padded("LINE", 16).c_str(), "DROP FILE");
  }
  void Line(std::FILE* out, const FoundSession& s) const {
    const platform::attach::SessionSummary& m = s.summary;
    std::fprintf(out, "%4d %4d %8d  %s %4d %7d  %s %s%s\n", m.node, m.instance, s.peer.pid,
                 Padded(Caller(m.caller), 25).c_str(), m.minutes_left, m.minutes_in_door,
                 Padded(Door(m.line), 16).c_str(), Door(m.drop_file).c_str(), m.attached ? "  (attached)" : "");
  }

  // What could not be listed, and why.
  void Unlisted(const FoundSession& s) const {
    switch (s.standing) {
      case Standing::kForeign:
        Say(s.name + " is held by process " + std::to_string(s.peer.pid) + " of user " + std::to_string(s.peer.uid) +
            ", not a door of this user or root: skipped");
        break;
      case Standing::kRefused:
        Say("node " + std::to_string(s.where.node) + " (process " + std::to_string(s.peer.pid) +
            ") refused: " + Door(s.refusal));
        break;
      case Standing::kSilent: Say(s.name + " did not answer: skipped"); break;
      case Standing::kAnswered: break;
    }
  }

 private:
  std::string program_;
  platform::Charset charset_;
};

int ListNodes(const Report& report) {
  const std::vector<FoundSession> sessions = platform::FindSessions(-1);
  bool heading = false;
  for (const FoundSession& s : sessions) {
    if (s.standing != Standing::kAnswered) {
      report.Unlisted(s);
      continue;
    }
    if (!heading) Report::Heading(stdout);
    heading = true;
    report.Line(stdout, s);
  }
  if (!heading) report.Say("no session of this user is running");
  std::fflush(stdout);
  return exit_status::kOrdinary;
}

int Attach(const Report& report, int node, int pid) {
  const std::string where = "node " + std::to_string(node);
  std::vector<FoundSession> answered;
  bool refused = false;
  for (const FoundSession& s : platform::FindSessions(node)) {
    if (pid != 0 && s.standing != Standing::kForeign && s.peer.pid != pid) continue;
    if (s.standing == Standing::kAnswered) {
      answered.push_back(s);
    } else {
      report.Unlisted(s);
      refused = refused || s.standing == Standing::kRefused;
    }
  }
  if (answered.empty()) {
    if (refused) return exit_status::kRefused;
    report.Say(pid != 0 ? "no session on " + where + " has process id " + std::to_string(pid)
                        : "no session of this user runs on " + where);
    return exit_status::kNoSession;
  }
  if (answered.size() > 1) {
    report.Say(where + " has " + std::to_string(answered.size()) + " sessions; --pid picks one:");
    Report::Heading(stderr);
    for (const FoundSession& s : answered) report.Line(stderr, s);
    return exit_status::kNoSession;
  }
  const platform::AttachOutcome outcome = platform::AttachTerminal(answered.front());
  const std::string said = outcome.message.empty() ? std::string() : ": " + report.Door(outcome.message);
  switch (outcome.end) {
    case platform::AttachEnd::kDetached: report.Say(where + said); return exit_status::kOrdinary;
    case platform::AttachEnd::kRefused: report.Say(where + " refused" + said); return exit_status::kRefused;
    case platform::AttachEnd::kNoTerminal: report.Say(outcome.message); return exit_status::kNotATerminal;
    case platform::AttachEnd::kVanished: report.Say(where + said); return exit_status::kNoSession;
    case platform::AttachEnd::kDoorGone: report.Say(where + said); return exit_status::kDoorGone;
    case platform::AttachEnd::kKilled: break;
  }
  return 128 + outcome.signal;
}

}  // namespace

int RunAttachCommand(const CommandLine& options, const std::string& program) {
  const Report report(program);
  if (!options.error.empty()) {
    report.Say(options.error);
    return exit_status::kUsage;
  }
  if (options.nodes) return ListNodes(report);
  return Attach(report, options.attach_node, options.attach_pid);
}

}  // namespace hingework
