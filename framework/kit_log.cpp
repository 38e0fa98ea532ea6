// Log(): the door's activity log.
#include <cctype>

#include "framework/ending/error_trap.h"
#include "framework/kit_call.h"
#include "framework/state/door_state.h"
#include "framework/state/error_sites.h"
#include "framework/state/options.h"
#include "hingework/log.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/shown_text.h"

namespace hingework {

namespace {

// Appends a line for each Log call, with date, time, node and caller ahead of the text. The path
// is the door_log option or is put together from the error log's directory and the door's name.
// The first append that fails is told to the sysop and sets this flag, which silences later ones;
// a successful append does not clear it, only ForgetKitState does.
bool log_trouble_told = false;

// The door's name as a file name: letters and digits in lower case, any
// other character a dash.
std::string FileNameOf(const std::string& door_name) {
  std::string name;
  for (char c : door_name) {
    const auto byte = static_cast<unsigned char>(c);
    // The 0x80 limit keeps out letters that a locale might accept: "Moon Base 2" gives
    // "moon-base-2.log".
    name += std::isalnum(byte) != 0 && byte < 0x80 ? static_cast<char>(std::tolower(byte)) : '-';
  }
  return (name.empty() ? std::string("door") : name) + ".log";
}

std::string Shown(std::string_view text) {
  return platform::ShownText(text, platform::TextKind::kCp437, platform::Charset::kUtf8);
}

}  // namespace

std::string ActivityLogPath() {
  if (!Options().door_log.empty()) return Options().door_log;
  const std::string error_log = ErrorLogPath();
  const size_t slash = error_log.find_last_of('/');
  // The slash stays in the prefix: "/logs/err.log" gives "/logs/", and a bare file name gives an
  // empty prefix.
  const std::string beside = slash == std::string::npos ? std::string() : error_log.substr(0, slash + 1);
  return beside + FileNameOf(door.door_name);
}

void ForgetKitState() { log_trouble_told = false; }

void Log(std::string_view text) {
  KitCall([text] {
    platform::Clock& clock = platform::clock();
    const std::string line = platform::DateText(clock.Today()) + " " + platform::TimeText(clock.Now()) + " node " +
                             std::to_string(door.node_number) + " " + Shown(door.user_name) + ": " + Shown(text);
    const std::string path = ActivityLogPath();
    // Only a DoorError is handled here; another exception reaches KitCall and ends the session.
    try {
      platform::AppendLine(path, line);
    } catch (const platform::DoorError& failure) {
      // The caller is not sent away for the sysop's log.
      if (log_trouble_told) return;
      log_trouble_told = true;
      TellFailure(failure.code, platform::CurrentErrorSite(), failure.subject,
                  "error: the door's log " + platform::AbsolutePath(path) + " cannot be written", failure.reason);
    }
  });
}

}  // namespace hingework
