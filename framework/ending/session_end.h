// The ends of a session. EndSession is the normal hand-back to the BBS: the
// farewell when asked, the caller's figures written back into the drop file,
// the line released without hanging up. CarrierLost ends a session whose
// caller is gone, still with the write-back. Neither returns.
//
// The carrier-loss notice and the signals are acted on only between the
// steps of the application and the core procedures: those call
// ActOnNotices() at their step boundaries.
#pragma once

#include <string>

namespace hingework {

// The exit status is 0 for an ordinary end; a start-up that could not serve
// the caller but still hands back (no line on /FD) says so with its own.
[[noreturn]] void EndSession(const std::string& farewell, int exit_status = 0);
[[noreturn]] void CarrierLost();

// Acts on what arrived since the last step: a lost carrier (the line's
// notice or SIGHUP) runs CarrierLost; SIGTERM, or SIGINT in a local session,
// ends the session with its write-back.
void ActOnNotices();

// Sends what the line keeps: the door is about to do something other than
// wait for the caller (its own code, the sysop's shell).
void SendWhatWasSaid();

// The write-back by drop_file_kind, once per run (a nested end does not
// write twice). Shows the "Error writing System File!!" screen for a kind
// without a writer that should have one.
void WriteBackDropFile();

// Start-up has read the caller's figures whole: from then on an exception
// out of the door's code still hands them back (error_trap.h).
void NoteDropFileRead();
bool DropFileRead();

// The exit status the session ended with, as a kit call saw the end go by
// (kit.cpp); -1 while it goes on.
void NoteSessionEnded(int exit_status);
int SessionEndedWith();

// For tests: forget that a session ended.
void ResetSessionEnd();

}  // namespace hingework
