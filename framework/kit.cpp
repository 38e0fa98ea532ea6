// The calls door authors see, each a thin layer over the procedure it names,
// run as kit_call.h says.
#include <cctype>

#include "framework/input/line_input.h"
#include "framework/input/pause.h"
#include "framework/kit_call.h"
#include "framework/output/file_viewer.h"
#include "framework/output/screen_control.h"
#include "framework/output/status_line.h"
#include "framework/output/text_writer.h"
#include "framework/session/door_flags.h"
#include "framework/session/door_state.h"
#include "framework/session/error_sites.h"
#include "framework/session/error_trap.h"
#include "framework/session/program.h"
#include "framework/session/session_end.h"
#include "framework/session/startup.h"
#include "hingework/hingework.h"
#include "platform/failure.h"

namespace hingework {

namespace {

int CaseArgument(TextCase text_case) {
  switch (text_case) {
    case TextCase::kUpper: return 1;
    case TextCase::kLower: return -1;
    case TextCase::kAsIs: break;
  }
  return 0;
}

}  // namespace

void Write(std::string_view text, const WriteOptions& o) {
  KitCall([&] {
    WriteText(std::string(text), o.fg, o.bg, o.blink ? 1 : 0, o.bell ? 1 : 0, o.row, o.col, o.newline ? 1 : 0,
              o.centre ? 1 : 0, CaseArgument(o.text_case), o.markup ? 1 : 0);
  });
}

void NewLine(int count) {
  KitCall([count] { NewLines(count); });
}

void Clear(int bg) {
  KitCall([bg] { ClearScreen(bg); });
}

std::string Ask(const AskOptions& o) {
  return KitCall([&o] {
    LineInput(o.max_length, o.time_limit, o.echo_fg, o.echo_bg, o.auto_enter ? 1 : 0, o.prompt, o.prompt_fg,
              o.prompt_bg, o.prompt_row, o.prompt_col, o.echo ? 1 : 0);
    return door.last_input;
  });
}

void Pause() {
  KitCall([] { PauseForEnter(); });
}

void ShowFile(const std::string& name, bool pause) {
  KitCall([&name, pause] { DisplayFile(name, pause ? 1 : 0); });
}

CallerView Caller() {
  return KitCall([] {
    CallerView view;
    view.name = door.user_name;
    view.alias = door.alias_name;
    view.bbs_name = door.bbs_name;
    view.node = door.node_number;
    view.minutes_left = door.minutes_left;
    view.security_level = door.security_level;
    view.ansi = AnsiOn();
    view.colour = ColourOn();
    view.local = !RemotePresent();
    return view;
  });
}

int MinutesLeft() {
  return KitCall([] { return static_cast<int>(door.minutes_left); });
}

void GiveMinutes(int minutes) {
  KitCall([minutes] {
    door.minutes_adjust = static_cast<int16_t>(door.minutes_adjust - minutes);
    ShowStatusLine();
  });
}

void ReturnToBbs(bool goodbye) {
  KitCall([goodbye] { EndSession(goodbye ? "Y" : "N"); });
  // Not reached: EndSession ends the session, and KitCall passes the end on.
  throw platform::ProgramEnd{SessionEndedWith()};
}

int RunDoor(int argc, char** argv, const DoorIdentity& identity, const std::function<void()>& flow) {
  std::string program = identity.program;
  if (program.empty()) {
    for (char c : identity.name) program += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string version =
      identity.version.empty() || identity.version[0] == ' ' ? identity.version : " " + identity.version;
  return RunProgram(argc, argv, {program, identity.name, version}, [&identity, &version, &flow] {
    door.door_name = identity.name;
    door.door_version = version;
    DoorStartup();
    DetectAnsi();
    platform::ErrorSite site(site::kViewer);  // the door's own steps
    ActOnNotices();
    flow();
    // A flow that caught its session's end and returned ends with it.
    if (SessionEndedWith() >= 0) throw platform::ProgramEnd{SessionEndedWith()};
    ReturnToBbs(false);
  });
}

}  // namespace hingework
