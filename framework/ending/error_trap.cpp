// The trap in main, ReportError and its log line.
#include "framework/ending/error_trap.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "framework/dropfiles/drop_files.h"
#include "framework/ending/failure_messages.h"
#include "framework/ending/session_end.h"
#include "framework/output/screen_control.h"
#include "framework/output/screen_save.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "framework/state/options.h"
#include "platform/charset_filter.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/line_filter.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/shown_text.h"
#include "platform/telnet_filter.h"

namespace hingework {

namespace {

// A number as the log writes it: a blank (or the minus sign) before the
// digits and a blank after them.
std::string LogNumber(int n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; }

bool IsDropFileSite(int16_t site) {
  constexpr int16_t kSites[] = {site::kReadCallinfo,   site::kReadDoorSys,      site::kReadDoor32Sys,
                                site::kReadDorinfo,    site::kReadGtuser,       site::kReadPcboardSys,
                                site::kReadPcboardDat, site::kReadTribbs,       site::kReadUserinfo,
                                site::kReadUsersSys,   site::kReadUsersSysLong, site::kReadSfdoors};
  if (site >= site::kDispatchPcboardSys && site <= site::kDispatchGtuserTribbs) return true;
  for (int16_t s : kSites) {
    if (s == site) return true;
  }
  return false;
}

// What the standard-error line calls a failure of this kind.
const char* KindOfFailure(int status) {
  switch (status) {
    case exit_status::kUsage: return "command line";
    case exit_status::kConfiguration: return "configuration";
    case exit_status::kDropFile: return "drop file";
    case exit_status::kLine: return "line";
    default: return "error";
  }
}

// The failure on the local screen under the banner, for two seconds or
// until a key.
void ShowFailure(int16_t code) {
  platform::Console& console = platform::console();
  console.SetColours(7, 0);
  console.ClearAll();
  console.Beep();
  DrawBanner("ERROR!", "#", 8, 20, MakeAttribute(31, 4));
  std::string message = FailureMessage(code);
  console.WriteAt(20, 20, message, 28, 0);
  console.WriteAt(20, 20 + static_cast<int>(message.size()), "  Aborting.......", 15, 0);
  console.LineEnd();
  DelaySecondsOrKey(2);
}

template <typename Exception>
bool Is(const std::exception& failure) {
  return dynamic_cast<const Exception*>(&failure) != nullptr;
}

// What the standard library's exceptions stand for among the failure codes;
// the first that fits, else an illegal function call.
struct ExceptionCode {
  bool (*is)(const std::exception&);
  int16_t code;
};
// clang-format off
constexpr ExceptionCode kExceptionCodes[] = {
    {Is<std::bad_alloc>,      platform::code::kOutOfMemory},
    {Is<std::length_error>,   platform::code::kOutOfStringSpace},
    {Is<std::out_of_range>,   platform::code::kOverflow},  // std::stoi's number too big
    {Is<std::overflow_error>, platform::code::kOverflow},
    {Is<std::range_error>,    platform::code::kOverflow},
};
// clang-format on

int16_t CodeForException(const std::exception* failure) {
  if (failure != nullptr) {
    for (const ExceptionCode& entry : kExceptionCodes) {
      if (entry.is(*failure)) return entry.code;
    }
  }
  return platform::code::kIllegalFunctionCall;
}

// The descriptors the caller's line is on, or will be once it is open: /FD's
// pair, or the DOOR32.SYS handle (with the pair for type 2, handle -1).
// None for a connection the door makes, or a line not yet known.
std::vector<int> LineDescriptors() {
  if (!ConnectTarget(Options()).empty()) return {};
  if (UsesFossil()) return {0, 1};
  if (door.drop_file_kind != kind::kDoor32Sys) return {};
  if (door.line_handle >= 0) return {door.line_handle};
  return IsLineType(door.line_type, LineType::kSocket) ? std::vector<int>{0, 1} : std::vector<int>{};
}

bool StandardErrorIsTheCallersLine() {
  platform::Process& process = platform::process();
  // Only what can carry a caller: /dev/null on every descriptor is no line.
  if (!platform::IsLineKind(process.StartingDescriptor(2))) return false;
  for (int fd : LineDescriptors()) {
    if (fd == 2 || process.SameStartingDescriptor(2, fd)) return true;
  }
  return false;
}

bool caller_told = false;

// The caller's one sentence, as the line would send it (telnet, charset);
// once, however many failures follow.
void TellTheCallerOnStandardError() {
  if (caller_told) return;
  caller_told = true;
  std::vector<std::unique_ptr<platform::LineFilter>> filters;
  if (Options().telnet) filters.push_back(std::make_unique<platform::TelnetFilter>());
  if (Options().charset == platform::LineCharset::kUtf8) filters.push_back(std::make_unique<platform::CharsetFilter>());
  std::string bytes;
  platform::SendThroughFilters(std::string(kCouldNotStart) + "\r\n", filters, [&bytes](std::string_view piece) {
    bytes += piece;
    return true;
  });
  platform::process().WriteStandardError(bytes);
}

// What a failure's `what` says after its kind ("line: ") and the subject
// it begins with, for the log's words.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): what failed, then the file it concerns, as in the log line
std::string DetailOf(const std::string& what, const std::string& subject) {
  const size_t colon = what.find(": ");
  std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
  if (!subject.empty() && detail.starts_with(subject + " ")) detail.erase(0, subject.size() + 1);
  return detail;
}

// One failure told: the log line, then the line on standard error (or the
// caller's sentence there); in --check a problem on standard output only.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): in the order of the log line
void Tell(int16_t code, int16_t site, const std::string& subject, const std::string& what, const std::string& reason) {
  const std::string name = door.door_name.empty() ? "door" : door.door_name;
  const bool named = subject.empty() || what.find(subject) != std::string::npos;
  // What failed may name a file or a field of one: shown without its
  // controls, as --nodes shows a session.
  const std::string told = platform::ShownHere(what + (named ? "" : ": " + subject), platform::TextKind::kName);
  if (CheckingSetUp()) {
    platform::process().Say("problem: " + told);
    return;
  }
  platform::Clock& clock = platform::clock();
  const std::string log = ErrorLogPath();
  std::string log_trouble;
  try {
    platform::AppendLine(log, ErrorLogLine(code, site, platform::DateText(clock.Today()),
                                           platform::TimeText(clock.Now()), subject, reason));
  } catch (const platform::DoorError& failure) {
    // Not reported again: said on standard error, with where it tried.
    log_trouble = "the error log " + platform::AbsolutePath(failure.subject) +
                  " cannot be written: " + FailureWords(failure.code, failure.reason);
  }
  platform::Process& process = platform::process();
  if (StandardErrorIsTheCallersLine()) {
    // Once the door draws on the line, the caller's screen is its own.
    if (!platform::line().IsOpen()) TellTheCallerOnStandardError();
    return;
  }
  process.Diagnose(platform::ShownHere(name, platform::TextKind::kName) + ": " + told);
  if (!log_trouble.empty()) {
    process.Diagnose(platform::ShownHere(name + ": " + log_trouble, platform::TextKind::kName));
  }
}

// The exception's own words, as one line of a reasonable length.
std::string ExceptionText(const std::exception* failure) {
  constexpr size_t kLongest = 200;
  std::string text = failure != nullptr ? failure->what() : "of no standard type";
  text = text.substr(0, std::min(text.find_first_of("\r\n"), kLongest));
  return text.empty() ? "with no text" : text;
}

}  // namespace

std::string ErrorLogPath() { return Options().log.empty() ? std::string(kErrorLogName) : Options().log; }

bool CheckingSetUp() { return Options().check; }

void ForgetCallerTold() { caller_told = false; }

int ExitStatusForSite(int16_t site) {
  if (site == site::kConfigurationFile) return exit_status::kConfiguration;
  if (IsDropFileSite(site)) return exit_status::kDropFile;
  return exit_status::kRunTime;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): in the order of the log line
std::string ErrorLogLine(int16_t code, int16_t site, const std::string& date, const std::string& time,
                         const std::string& subject, const std::string& reason) {
  std::string line =
      "Hingework: ERROR # " + LogNumber(code) + " in Line" + LogNumber(site) + " ON " + date + " AT " + time;
  if (!subject.empty()) line += " " + subject;
  line += " - " + FailureWords(code, reason);
  // The log is read on terminals: a name from a file brings no control.
  return platform::ShownText(line, platform::TextKind::kName, platform::Charset::kUtf8);
}

void EndForFailure(int status, int16_t code, int16_t site, const std::string& subject, const std::string& what,
                   const std::string& reason) {
  TellFailure(code, site, subject, what, reason);
  throw platform::ProgramEnd{status};
}

void TellFailure(int16_t code, int16_t site, const std::string& subject, const std::string& what,
                 const std::string& reason) {
  Tell(code, site, subject, what, reason.empty() ? DetailOf(what, subject) : reason);
}

void ReportError(int16_t code, int16_t site, const std::string& subject, const std::string& reason) {
  const int status = ExitStatusForSite(site);
  std::string what = std::string(KindOfFailure(status)) + ": " + FailureWords(code, reason);
  if (status == exit_status::kRunTime) what += " (in Line " + std::to_string(site) + ")";
  if (!CheckingSetUp()) ShowFailure(code);
  Tell(code, site, subject, what, reason);
  throw platform::ProgramEnd{status};
}

void ReportException(const std::exception* failure) {
  const int16_t code = CodeForException(failure);
  const int16_t site = platform::CurrentErrorSite();
  const std::string what = std::string("error: ") + FailureMessage(code) + " (in Line " + std::to_string(site) + ")";
  const std::string subject = "exception: " + ExceptionText(failure);
  if (CheckingSetUp()) {
    Tell(code, site, subject, what, {});
    throw platform::ProgramEnd{exit_status::kRunTime};
  }
  ShowFailure(code);
  Tell(code, site, subject, what, {});
  // Before start-up has read them, there are no figures to give back.
  if (!DropFileRead()) throw platform::ProgramEnd{exit_status::kRunTime};
  try {
    EndSession("N", exit_status::kRunTime);
  } catch (const platform::DoorError& write_back) {
    ReportError(write_back.code, write_back.site, write_back.subject, write_back.reason);
  }
}

int ReportCurrentException() {
  // The status to end with should the report itself fail: a failure while
  // reporting is not reported again.
  int status = exit_status::kRunTime;
  try {
    try {
      throw;
    } catch (const platform::DoorError& failure) {
      status = ExitStatusForSite(failure.site);
      ReportError(failure.code, failure.site, failure.subject, failure.reason);
    } catch (const std::exception& failure) {
      ReportException(&failure);
    } catch (const platform::ProgramEnd&) {
      throw;
    } catch (...) {
      ReportException(nullptr);
    }
  } catch (const platform::ProgramEnd& end) {
    return end.exit_code;
  } catch (...) {
  }
  return status;
}

int RunUnderErrorTrap(const std::function<void()>& door_main) {
  try {
    door_main();
    return exit_status::kOrdinary;
  } catch (...) {
    return ReportCurrentException();
  }
}

}  // namespace hingework
