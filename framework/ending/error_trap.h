// The error trap and the error log. Every run-time failure of the door ends
// here: shown on the local screen under the "ERROR!" banner, appended as one
// line to "HINGWK.ERR" with the file concerned and the failure in words,
// told on standard error, and the program ends without a write-back, with
// the exit status of its kind. An exception out of the door's own code is
// told the same way, and then the drop file is written back.
//
// Standard error that is the caller's line (the same open file as a
// descriptor the line is on: ENiGMA½ and others hand the door the caller's
// pty on descriptor 2 too) is the caller's screen: before the line is open
// it gets kCouldNotStart only, through the line's filters, and once the
// door draws there, nothing; the log has the whole story.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace hingework {

// The error log's name, in the current directory.
inline constexpr const char* kErrorLogName = "HINGWK.ERR";

// What a caller whose line is standard error is told of a failure at the
// start.
inline constexpr const char* kCouldNotStart = "The door could not start; the sysop has been told.";

// Where the log goes: the --log file, else kErrorLogName.
std::string ErrorLogPath();

// While --check runs, a failure is told as a problem on standard output and
// ends with its status: nothing is shown, waited for or logged.
bool CheckingSetUp();

// How the door ended, as its exit status: 0 for every ordinary end, and one
// status for each kind of failure that kept the door from its job.
namespace exit_status {
constexpr int kOrdinary = 0;
constexpr int kUsage = 2;          // the command line: an unknown option, a bad value
constexpr int kConfiguration = 3;  // the configuration file, or a drop-file name of no format
constexpr int kDropFile = 4;       // the drop file or a file beside it
constexpr int kLine = 5;           // the caller's line
constexpr int kRunTime = 6;        // any other failure, a failed write-back included
// The attach command's own (--attach):
constexpr int kNoSession = 7;     // no session of this user on the node, or several and no --pid
constexpr int kRefused = 8;       // the door said no: another user, attached already, an unusable TERM
constexpr int kNotATerminal = 9;  // standard input is not a terminal, or TERM is not set
constexpr int kDoorGone = 10;     // the door went away while attached; the terminal was put back
}  // namespace exit_status

// For tests: a new run, whose caller has been told nothing yet.
void ForgetCallerTold();

// The exit status of a failure at this error site.
int ExitStatusForSite(int16_t site);

// Shows and logs the failure, then ends the program with the exit status of
// its site. The subject (the file or path concerned) follows the log line,
// then the code's message and the reason (what the message leaves unsaid).
[[noreturn]] void ReportError(int16_t code, int16_t site, const std::string& subject = {},
                              const std::string& reason = {});

// Ends the door for a failure the sysop must hear of, whatever the caller
// and the local console were shown: one line on standard error saying
// `what` (its kind first, "line: ...") and the subject, the log line with
// the subject, the code's message and `reason` after it, and the exit
// status. Without a reason the log takes `what` after its kind (and after
// the subject, where `what` begins with it).
[[noreturn]] void EndForFailure(int status, int16_t code, int16_t site, const std::string& subject,
                                const std::string& what, const std::string& reason = {});
// The same without the end, for a failure after which the session still
// hands the caller back.
void TellFailure(int16_t code, int16_t site, const std::string& subject, const std::string& what,
                 const std::string& reason = {});

// The log line for a failure at the given date and time texts: the fields,
// the subject when there is one, then " - " and the failure in words (the
// code's message, and the reason when there is one).
std::string ErrorLogLine(int16_t code, int16_t site, const std::string& date, const std::string& time,
                         const std::string& subject = {}, const std::string& reason = {});

// An exception of any other kind out of the door's code (a door author's
// std::runtime_error, std::stoi on bad input, std::bad_alloc): shown and
// logged as ReportError does, with the exception's text for subject, and
// the program ends with the run-time status; but unlike ReportError the
// session then ends as EndSession does, the drop file written back, for the
// caller's figures are still good (once start-up has read them). `failure`
// is null for an exception of no standard type.
[[noreturn]] void ReportException(const std::exception* failure);

// Inside a catch: reports the exception being handled (a DoorError by
// ReportError, a ProgramEnd not at all, any other by ReportException) and
// returns the exit status it ends the program with.
int ReportCurrentException();

// Runs the door under the one trap: a failure anywhere is reported as
// ReportCurrentException says; a program end becomes the exit code. Returns
// the exit code.
int RunUnderErrorTrap(const std::function<void()>& door_main);

}  // namespace hingework
