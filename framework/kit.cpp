// The calls door authors see, each the procedure it names with the door's
// options passed through, run as kit_call.h says.

#include "framework/ending/error_trap.h"
#include "framework/ending/session_end.h"
#include "framework/input/file_viewer.h"
#include "framework/input/line_input.h"
#include "framework/input/pause.h"
#include "framework/kit_call.h"
#include "framework/output/screen_control.h"
#include "framework/output/status_line.h"
#include "framework/output/text_writer.h"
#include "framework/session/program.h"
#include "framework/session/startup.h"
#include "framework/state/door_flags.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "hingework/hingework.h"
#include "platform/ascii_case.h"
#include "platform/failure.h"

namespace hingework {

// Hands a door's requests to the framework, most of them inside KitCall, which sends pending
// output once the body returns and turns a failure into the session's end. Upper works on its text
// alone, so it runs outside KitCall and can be used when no session is running. RunDoor sets the
// program up and runs RunDoorSession within it, while RunSession goes straight to RunDoorSession.
void Write(std::string_view text, const WriteOptions& options) {
  KitCall([&] { WriteText(text, options); });
}

void NewLine(int count) {
  KitCall([count] { NewLines(count); });
}

void Clear(int bg) {
  KitCall([bg] { ClearScreen(bg); });
}

void SetColour(bool on) {
  KitCall([on] { door.colour_mode = on; });
}

Answer AskTimed(const AskOptions& options) {
  return KitCall([&options] { return LineInput(options); });
}

std::string Ask(const AskOptions& options) {
  const Answer answer = AskTimed(options);
  // A timeout comes back as the text "-1", just as if the caller had typed it; a door that must
  // tell the two apart uses AskTimed.
  return answer.timed_out ? "-1" : answer.text;
}

std::string Upper(std::string_view text) { return platform::InCapitals(text); }

void Pause() {
  KitCall([] { PauseForEnter(); });
}

bool ShowFile(const std::string& name, const ShowOptions& options) {
  return KitCall([&] { return DisplayFile(name, options); });
}

int MinutesLeft() {
  return KitCall([] { return static_cast<int>(door.minutes_left); });
}

void GiveMinutes(int minutes) {
  KitCall([minutes] {
    // Giving time lowers the adjustment: GiveMinutes(5) takes it from 0 to -5, and a negative
    // count takes time away. The result is narrowed to 16 bits.
    door.minutes_adjust = static_cast<int16_t>(door.minutes_adjust - minutes);
    ShowStatusLine();
  });
}

void Step() {
  // A door busy for long without other kit calls needs this, so that waiting notices, which may
  // end the session, are acted on.
  KitCall([] { ActOnNotices(); });
}

void Delay(int seconds) {
  KitCall([seconds] { DelaySeconds(seconds); });
}

void ReturnToBbs(const ReturnOptions& options) {
  KitCall([&options] { EndSession(options.goodbye ? "Y" : "N"); });
  // Not reached: EndSession ends the session, and KitCall passes the end on.
  throw platform::ProgramEnd{SessionEndedWith()};
}

void RunSession(const DoorIdentity& identity, const std::function<void()>& flow) { RunDoorSession(identity, flow); }

int RunDoor(int argc, char** argv, const DoorIdentity& identity, const std::function<void()>& flow) {
  std::string program = identity.program;
  if (program.empty()) {
    // Without a program name the door's name stands in: "Moon" gives "moon".
    program = platform::InSmallLetters(identity.name);
  }
  // For --help and --check, before any session.
  TakeDoorOptions(identity);
  return RunProgram(argc, argv, {program, identity.name, ShownDoorVersion(identity)},
                    [&identity, &flow] { RunDoorSession(identity, flow); });
}

}  // namespace hingework
