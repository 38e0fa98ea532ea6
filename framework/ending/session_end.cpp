// EndSession, CarrierLost and the step-boundary check of the notices.
#include "framework/ending/session_end.h"

#include <cmath>

#include "framework/dropfiles/drop_file_common.h"
#include "framework/dropfiles/drop_files.h"
#include "framework/output/screen_control.h"
#include "framework/output/screen_save.h"
#include "framework/output/text_writer.h"
#include "framework/state/command_line.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace hingework {

namespace {

// Ends a session by exception: EndSession says the farewell when asked, writes the drop file back,
// closes a remote line and throws ProgramEnd with the exit status. CarrierLost shows a local
// message and then takes the same way without a farewell, and ActOnNotices picks between the two
// from the signals and the line's notice. Because the farewell itself calls ActOnNotices, one end
// can start inside another; the flags here keep that from looping or writing twice, and they last
// until ResetSessionEnd.
bool written_back = false;  // the drop file goes back once per run
bool drop_file_read = false;
int ended_with = -1;
bool carrier_lost_running = false;
bool session_ending = false;

// Blanks that centre the plain text on 80 columns: an exact half goes to
// the even neighbour.
std::string FarewellIndent(std::string plain) {
  if (plain.size() > 78) plain.resize(78);
  // With the default rounding mode, 75 characters give 2.5 and so 2 blanks, and 77 give 1.5 and
  // also 2. The cut to 78 above keeps the indent at 1 or more.
  double indent = std::nearbyint((80.0 - static_cast<double>(plain.size())) / 2.0);
  return std::string(static_cast<size_t>(indent), ' ');
}

void FarewellLine(const std::string& plain, const std::string& visible, int fg, bool newline) {
  if (AnsiOn()) {
    WriteText(visible, {.fg = fg, .centre = true, .newline = newline, .markup = true});
  } else {
    // The indent is counted on the text without its ^ or | marks, which would otherwise push the
    // line to the left.
    WriteText(FarewellIndent(plain) + visible, {.fg = fg, .newline = newline, .markup = true});
  }
}

void LocalLine(const std::string& text) {
  platform::Console& console = platform::console();
  console.WriteAt(console.CursorRow(), console.CursorCol(), text, 15, 0);
  console.LineEnd();
}

}  // namespace

void WriteBackDropFile() {
  if (written_back) return;
  // Set before the writer runs, so an end that starts during the write does not begin another; a
  // write that fails is not tried again either.
  written_back = true;
  if (KindWritesNothing(door.drop_file_kind)) return;
  if (DropFileWriter write = WriterForKind(door.drop_file_kind)) {
    write();
    return;
  }
  platform::Console& console = platform::console();
  console.Beep();
  console.SetColours(7, 0);
  console.ClearAll();
  DrawBanner("ERROR!", "#", 8, 20, MakeAttribute(31, 4));
  console.WriteAt(20, 20, "Error writing System File!!", 15, 0);
  DelaySeconds(4);
}

void EndSession(const std::string& farewell, int exit_status) {
  platform::ErrorSite site(site::kEndSession);
  // From here ActOnNotices no longer starts an end for SIGTERM or a hang-up without a line, but a
  // lost carrier still cuts the farewell short.
  session_ending = true;
  if (LocalTestSession()) {
    platform::console().LineEnd();
    LocalLine("Returning you to DOS");
  } else {
    if (platform::SameIgnoringCase(farewell, "Y")) {
      // Each line goes out as it is said, so that a caller gone meanwhile
      // is found at the first.
      auto said = [] {
        // Flushed before the check, so a loss that the sending brings up is acted on before the
        // next line is written. CarrierLost then does the write-back and throws, and the rest of
        // the farewell is skipped.
        SendWhatWasSaid();
        ActOnNotices();
      };
      NewLines(1);
      said();
      FarewellLine("Thank YOU FOR USING " + door.door_name, "Thank you for using ^" + door.door_name + "^", 14, true);
      said();
      NewLines(1);
      said();
      const std::string bbs = Trim(door.bbs_name);
      FarewellLine("PLEASE WAIT WHILE " + bbs + " RELOADS.", "Please wait while |" + bbs + "| reloads.", 11, false);
      said();
      WriteText(" ", {.newline = true});
      said();
    }
    WriteBackDropFile();
  }
  if (RemotePresent()) platform::line().Close();
  platform::PaintTerminal();
  // Code between here and the trap in main that catches ProgramEnd must let it go on, or the
  // session carries on with its line closed.
  throw platform::ProgramEnd{exit_status};
}

void CarrierLost() {
  platform::ErrorSite site(site::kCarrierLost);
  // Set first, so that any ActOnNotices reached from here on returns at once instead of starting
  // this again.
  carrier_lost_running = true;
  if (LocalDisplayOn()) {
    ClearScreen(0);
    platform::Console& console = platform::console();
    console.WriteAt(10, 20, "Carrier lost ...", 12, 0);
    console.WriteAt(10, console.CursorCol(), " Loading ", 11, 0);
    console.WriteAt(10, console.CursorCol(), door.bbs_name, 11, 0);
    console.LineEnd();
  }
  EndSession("N");
}

void ActOnNotices() {
  if (carrier_lost_running) return;
  platform::Line& line = platform::line();
  if (platform::TakeHangup()) {
    // Handing the hang-up to the line first sends it down the same path as a lost carrier, just
    // below.
    line.RaiseNotice();
    // Without a line to watch, a hang-up is the sysop's terminal going away.
    if (!line.NoticePending() && !session_ending) EndSession("N");
  }
  if (line.NoticePending()) {
    line.ClearNotice();
    CarrierLost();
  }
  // Checked last, so a lost carrier wins when both have arrived.
  if (platform::TerminateRequested() && !session_ending) EndSession("N");
}

void SendWhatWasSaid() {
  if (RemotePresent()) platform::line().Flush();
}

void NoteDropFileRead() { drop_file_read = true; }

bool DropFileRead() { return drop_file_read; }

void NoteSessionEnded(int exit_status) { ended_with = exit_status; }

int SessionEndedWith() { return ended_with; }

void ResetSessionEnd() {
  // Left set, this would make the next session's write-back do nothing.
  written_back = false;
  drop_file_read = false;
  ended_with = -1;
  carrier_lost_running = false;
  session_ending = false;
}

}  // namespace hingework
