// --nodes and --attach.
#include "framework/sysop/attach_command.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/ending/error_trap.h"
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
  // UTF-8 continuation bytes have the form 10xxxxxx, so they add 0 and every other byte adds 1:
  // "é" (C3 A9) counts as one character. printf's own width would count its two bytes and shift
  // the columns.
  size_t characters = 0;
  for (char c : text) characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  // Text already as wide as the column is returned whole, not cut, which also keeps the unsigned
  // subtraction from wrapping below zero.
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

// Holds what every printed line depends on: the program's name, the local character set and this
// user's id, read once at construction. ListNodes and Attach decide what to tell; the wording,
// padding and conversion of text for this terminal are done here.
class Report {
 public:
  explicit Report(std::string program)
      : program_(std::move(program)),
        charset_(platform::CharsetOfCodeset(platform::LocalCodeset())),
        own_(platform::OwnUserId()) {}

  // Messages go to standard error, so the standard output of --nodes holds nothing but the table.
  void Say(const std::string& text) const { std::fprintf(stderr, "%s: %s\n", program_.c_str(), text.c_str()); }
  std::string Door(const std::string& text) const { return platform::ShownText(text, TextKind::kName, charset_); }
  std::string Caller(const std::string& text) const { return platform::ShownText(text, TextKind::kCp437, charset_); }
  bool Root() const { return own_ == 0; }

  // The widths here must match those in Line, or the headings drift off their columns. The caller
  // picks the stream: stdout for a listing, stderr when the table explains why --attach stopped.
  static void Heading(std::FILE* out) {
    std::fprintf(out, "%4s %4s %8s  %s %4s %7s  %s %s\n", "NODE", "INST", "PID", Padded("CALLER", 25).c_str(), "LEFT",
                 "IN DOOR", Padded("LINE", 16).c_str(), "DROP FILE");
  }
  void Line(std::FILE* out, const FoundSession& s) const {
    const platform::attach::SessionSummary& m = s.summary;
    // Root sees every user's: whose a session is, where it is not root's.
    const std::string whose = s.owner != own_ ? "  (user " + std::to_string(s.owner) + ")" : "";
    std::fprintf(out, "%4d %4d %8d  %s %4d %7d  %s %s%s%s\n", m.node, m.instance, s.peer.pid,
                 Padded(Caller(m.caller), 25).c_str(), m.minutes_left, m.minutes_in_door,
                 Padded(Door(m.line), 16).c_str(), Door(m.drop_file).c_str(), whose.c_str(),
                 m.attached ? "  (attached)" : "");
  }

  // What could not be listed, and why. Sockets of other users are summed up
  // in one line (Elsewhere), however many there are.
  void Unlisted(const FoundSession& s) const {
    // Built from the node and the session's name, because a session that did not answer may have
    // no summary to describe it.
    const std::string where = "node " + std::to_string(s.where.node) + " (" + Door(s.name) + ")";
    switch (s.standing) {
      case Standing::kRefused:
        Say("node " + std::to_string(s.where.node) + " (process " + std::to_string(s.peer.pid) +
            ") refused: " + Door(s.refusal));
        break;
      case Standing::kKernelRefused: Say(where + ": refused by the kernel: " + s.refusal); break;
      case Standing::kSilent: Say(where + " did not answer: skipped"); break;
      // These three print nothing here: foreign sessions are counted by Foreign for the summary
      // line, and answered ones get a table row.
      case Standing::kForeign:
      case Standing::kGone:
      case Standing::kAnswered: break;
    }
  }
  // `node`: "on node N" for --attach, "" for --nodes.
  void Elsewhere(int count, const std::string& node) const {
    // With 2 sessions and "on node 3", an ordinary user reads "2 sessions of other users on node 3
    // cannot be reached from here". With 1 and no node, root reads "1 more session is not listed",
    // followed by the reason in brackets.
    if (count == 0) return;
    const bool one = count == 1;
    // Root reaches every user's directory: what is left is elsewhere.
    std::string text = std::to_string(count) + (Root() ? " more" : "") + (one ? " session" : " sessions") +
                       (Root() ? "" : " of other users");
    if (node.empty()) {
      text += one ? " is not listed" : " are not listed";
    } else {
      text += " " + node + " cannot be reached from here";
    }
    if (Root()) text += " (outside the console directories, or held by another user's process)";
    Say(text);
  }

 private:
  std::string program_;
  platform::Charset charset_;
  uint32_t own_;
};

// Adds the sessions found but marked foreign to those the search merely counted in `elsewhere`;
// each comparison adds 0 or 1.
int Foreign(const platform::FoundSessions& found) {
  int count = found.elsewhere;
  for (const FoundSession& s : found.sessions) count += s.standing == Standing::kForeign;
  return count;
}

int ListNodes(const Report& report) {
  // Passes -1 where Attach passes a node number, so the search is not tied to one node.
  const platform::FoundSessions found = platform::FindSessions(-1);
  bool heading = false;
  for (const FoundSession& s : found.sessions) {
    if (s.standing != Standing::kAnswered) {
      report.Unlisted(s);
      continue;
    }
    // The heading waits for the first session that answered, so an empty list prints no bare
    // heading. The flag then also tells, after the loop, whether a row was printed.
    if (!heading) Report::Heading(stdout);
    heading = true;
    report.Line(stdout, s);
  }
  report.Elsewhere(Foreign(found), "");
  if (!heading) report.Say(report.Root() ? "no session is running" : "no session of this user is running");
  std::fflush(stdout);
  // An empty list is an ordinary result too: the status does not depend on what was found.
  return exit_status::kOrdinary;
}

// Sorts the node's sessions into those that answered and those that did not, and hands over the
// terminal only when exactly one answered. None or several end with a message and a status of
// their own.
int Attach(const Report& report, int node, int pid) {
  const std::string where = "node " + std::to_string(node);
  std::vector<FoundSession> answered;
  bool refused = false;
  const platform::FoundSessions found = platform::FindSessions(node);
  for (const FoundSession& s : found.sessions) {
    // A pid of 0 takes every session. Otherwise sessions of other processes are dropped before
    // they are reported, so a refusal by one of them can't turn the exit status into kRefused.
    if (pid != 0 && s.standing != Standing::kForeign && s.peer.pid != pid) continue;
    if (s.standing == Standing::kAnswered) {
      answered.push_back(s);
    } else {
      report.Unlisted(s);
      refused = refused || s.standing == Standing::kRefused || s.standing == Standing::kKernelRefused;
    }
  }
  if (answered.empty()) {
    report.Elsewhere(Foreign(found), "on " + where);
    // A refusal has already been explained by Unlisted and outranks "no session": the node does
    // have one, but it can't be had.
    if (refused) return exit_status::kRefused;
    report.Say(pid != 0        ? "no session on " + where + " has process id " + std::to_string(pid)
               : report.Root() ? "no session runs on " + where
                               : "no session of this user runs on " + where);
    return exit_status::kNoSession;
  }
  // Several doors can run on one node, and none is chosen by guess. The rows show the process ids
  // that --pid accepts.
  if (answered.size() > 1) {
    report.Say(where + " has " + std::to_string(answered.size()) + " sessions; --pid picks one:");
    Report::Heading(stderr);
    for (const FoundSession& s : answered) report.Line(stderr, s);
    return exit_status::kNoSession;
  }
  const platform::AttachOutcome outcome = platform::AttachTerminal(answered.front());
  // Holds its own colon, so the lines below read "node 3: message" with a message and plain "node
  // 3" without one.
  const std::string said = outcome.message.empty() ? std::string() : ": " + report.Door(outcome.message);
  switch (outcome.end) {
    case platform::AttachEnd::kDetached: report.Say(where + said); return exit_status::kOrdinary;
    case platform::AttachEnd::kRefused: report.Say(where + " refused" + said); return exit_status::kRefused;
    case platform::AttachEnd::kKernelRefused: report.Say(where + said); return exit_status::kRefused;
    // The trouble lies with this terminal and not with the session, so the node is left out.
    case platform::AttachEnd::kNoTerminal: report.Say(outcome.message); return exit_status::kNotATerminal;
    case platform::AttachEnd::kVanished: report.Say(where + said); return exit_status::kNoSession;
    case platform::AttachEnd::kDoorGone: report.Say(where + said); return exit_status::kDoorGone;
    case platform::AttachEnd::kKilled: break;
  }
  // Reached only for kKilled, which prints nothing. It follows the shell's convention for death by
  // signal: signal 15 gives 143.
  return 128 + outcome.signal;
}

}  // namespace

// A usage error is reported before any session is looked for, and --nodes wins when --attach is
// given as well.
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
