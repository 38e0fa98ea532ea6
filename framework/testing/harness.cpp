// The harness of hingework/testing.h: a door's session on the fake services.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "framework/ending/error_trap.h"
#include "framework/kit_call.h"
#include "framework/state/door_flags.h"
#include "framework/testing/drop_file_texts.h"
#include "framework/testing/fake_services.h"
#include "hingework/testing.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

namespace hingework::testing {

namespace {

namespace fs = std::filesystem;

// clang-format off
struct NamedKey {
  const char* name;
  unsigned char scan;
};
constexpr NamedKey kSysopKeys[] = {
    {"Home", platform::scan::kHome}, {"End", platform::scan::kEnd},       {"Up", platform::scan::kUp},
    {"Down", platform::scan::kDown}, {"Left", platform::scan::kLeft},     {"Right", platform::scan::kRight},
    {"PgUp", platform::scan::kPageUp}, {"PgDn", platform::scan::kPageDown}, {"Ins", platform::scan::kInsert},
    {"Del", platform::scan::kDelete}, {"F1", platform::scan::kF1},        {"F2", platform::scan::kF2},
    {"F3", platform::scan::kF3},     {"F4", platform::scan::kF4},         {"F5", platform::scan::kF5},
    {"F6", platform::scan::kF6},     {"F7", platform::scan::kF7},         {"F8", platform::scan::kF8},
    {"F9", platform::scan::kF9},     {"F10", platform::scan::kF10},
};
// clang-format on

std::string SysopKey(std::string_view name) {
  // Names match exactly, case included, and give the extended-key string for their scan code.
  // Failing that, a one-character name stands for itself, so "a" gives "a", while "home" or an
  // empty name passes neither test and throws.
  for (const NamedKey& key : kSysopKeys) {
    if (name == key.name) return platform::ExtendedKey(key.scan);
  }
  if (name.size() == 1) return std::string(name);
  throw std::invalid_argument("hingework::testing: no sysop key \"" + std::string(name) + "\"");
}

std::string Crlf(std::initializer_list<std::string> lines) {
  std::string text;
  // The last line gets its CR LF too, and an empty string becomes a blank line, so each entry
  // keeps its line number in the file.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The drop file a BBS would have written for the figures.
std::string DropFileFor(const SetUp& set_up) {
  const Figures& f = set_up.caller;
  // The upper-case name serves only the comparisons below. Run writes the file under the spelling
  // given, so "door.sys" selects the DOOR.SYS layout and stays "door.sys" on disk.
  const std::string name = Upper(set_up.drop_file_name);
  const std::string minutes = std::to_string(f.minutes_left);
  if (name == "DOOR.SYS") {
    return fake::DoorSysText({{4, std::to_string(f.node)},
                              {10, f.name},
                              {11, f.location},
                              {15, std::to_string(f.security_level)},
                              {16, std::to_string(f.times_on)},
                              {18, std::to_string(f.minutes_left * 60)},
                              {19, minutes},
                              {20, f.colour ? "GR" : "NG"},
                              {21, std::to_string(f.screen_rows)},
                              {35, set_up.sysop_first_name + " " + set_up.sysop_last_name},
                              {36, f.alias}});
  }
  if (name == "DOOR32.SYS") {
    return Crlf({"2", "0", "38400", "HARNESS 1.0", "1", f.name, f.alias, std::to_string(f.security_level), minutes,
                 f.colour ? "1" : "0", std::to_string(f.node)});
  }
  if (name.starts_with("DORINFO") && name.ends_with(".DEF")) {
    // The name splits at its first blank: "Mary Ann Smith" gives "Mary" and "Ann Smith". A
    // one-word name has no blank, so first takes it whole and last stays empty; without that test,
    // npos + 1 would wrap to 0 and repeat the whole name as the last name.
    const size_t blank = f.name.find(' ');
    const std::string first = f.name.substr(0, blank);
    const std::string last = blank == std::string::npos ? std::string() : f.name.substr(blank + 1);
    return Crlf({set_up.bbs_name, set_up.sysop_first_name, set_up.sysop_last_name, "COM1", "38400 BAUD,N,8,1", " 0",
                 first, last, f.location, f.colour ? "1" : "0", " " + std::to_string(f.security_level), " " + minutes});
  }
  if (name == "CALLINFO.BBS") {
    // Lines 1 to 36: name, rate (or its code), city, level, minutes, COLOR, password, record, minutes used, 10,
    // logon, conferences, 13-16, phone, last call, expert, protocol, last scan, times on, page length,
    // 24-27, MODEM, port, birth date, locked rate, 32, MNP, 34, node, 36.
    return Crlf({f.name,
                 "38400",
                 f.location,
                 std::to_string(f.security_level),
                 minutes,
                 f.colour ? "COLOR" : "MONO",
                 "",
                 "1",
                 "0",
                 "0",
                 "10:00 AM",
                 "1",
                 "0",
                 "0",
                 "0",
                 "0",
                 "555-1234",
                 "12/19/26 09:00",
                 "N",
                 "Z",
                 "12/19/26",
                 std::to_string(f.times_on),
                 std::to_string(f.screen_rows),
                 "X",
                 "0",
                 "0",
                 "8",
                 "MODEM",
                 "COM1",
                 "01/01/70",
                 "38400",
                 "10:00",
                 "",
                 "ON",
                 std::to_string(f.node),
                 "1"});
  }
  if (name == "TRIBBS.SYS") {
    return Crlf({"1", f.name, "", std::to_string(f.security_level), "N", f.ansi ? "Y" : "N", minutes, "555-1234",
                 f.location, "01/01/70", std::to_string(f.node), "1", "38400", "38400", "N", "N", set_up.bbs_name,
                 set_up.sysop_first_name + " " + set_up.sysop_last_name});
  }
  // Run asks for a made-up file only when SetUp::drop_file is empty, so a format without a layout
  // here, such as USERINFO.DAT, can still be tested by giving its bytes.
  throw std::invalid_argument("hingework::testing: no figures for a " + set_up.drop_file_name +
                              ": give its bytes in SetUp::drop_file");
}

// A file that cannot be opened gives an empty string, not an error, so Run can collect a log that
// was not written. Binary mode keeps CR LF pairs as they are on disk.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // This also catches a failed open, since the stream is then already in a failed state.
  if (!out) throw std::runtime_error("hingework::testing: cannot write " + path.string());
}

// The node's directory, current for the run: the one given, or a new one
// of its own, removed afterwards.
class NodeDirectory {
 public:
  explicit NodeDirectory(const std::string& given) : previous_(fs::current_path()) {
    if (!given.empty()) {
      // The path is made absolute before the current directory changes; a relative one would
      // afterwards be resolved from inside the node's directory itself.
      path_ = fs::absolute(given);
      fs::create_directories(path_);
    } else {
      std::random_device random;
      const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
      // An empty path_ means no directory has been claimed yet. create_directory returns false
      // when the name already exists, so a directory belonging to another run is not taken over;
      // the next round draws a new random number, up to 100 times.
      for (int attempt = 0; path_.empty(); ++attempt) {
        if (attempt == 100) throw std::runtime_error("hingework::testing: no directory of its own");
        fs::path candidate = fs::temp_directory_path() /
                             ("hingework-harness-" + std::to_string(random()) + "-" + std::to_string(stamp % 1000000));
        if (fs::create_directory(candidate)) path_ = candidate;
      }
      // Set only for a directory created here, so the destructor leaves a caller's directory and
      // its files in place.
      owned_ = true;
    }
    fs::current_path(path_);
  }
  ~NodeDirectory() {
    std::error_code ignored;
    // The process must leave the directory before it is removed, as some systems refuse to delete
    // a current directory. Errors go into the code and are dropped, because throwing here while
    // another exception unwinds would end the program.
    fs::current_path(previous_, ignored);
    if (owned_) fs::remove_all(path_, ignored);
  }
  NodeDirectory(const NodeDirectory&) = delete;
  NodeDirectory& operator=(const NodeDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path previous_;
  fs::path path_;
  bool owned_ = false;
};

// Releases the script's steps one after the other, each once the one before
// it is done, at the moment the virtual clock shows then.
class ScriptDriver {
 public:
  ScriptDriver(fake::World& world, const Script& script) : world_(world), steps_(script.Steps()) {}

  // Once start-up is done: a drop file may have made the session local,
  // whose keys come from the keyboard.
  void Start(bool local) {
    local_ = local;
    started_ = true;
    // The first step's delay counts from the end of start-up, not from the start of the run.
    done_at_ = world_.clock.Ms();
    Pump();
  }

  // Called from Start and then each time the clock looks for its next event. It releases steps
  // until one is in flight and not yet taken. For example, "A" is taken and noticed at 1500 ms; a
  // following step with a 2000 ms delay is then scheduled for 3500 ms.
  void Pump() {
    if (!started_) return;
    while (next_ < steps_.size()) {
      if (in_flight_) {
        // Both sources must be empty: remote typing goes through the line, while local typing and
        // sysop keys go through the keyboard.
        if (!world_.line.AllReceived() || world_.keyboard.KeysLeft() > 0) return;
        in_flight_ = false;
        done_at_ = world_.clock.Ms();
      }
      const Script::Step& step = steps_[next_++];
      const int64_t at = done_at_ + step.delay_ms;
      switch (step.kind) {
        case Script::Step::Kind::kType:
          if (local_) {
            // The keyboard takes one key per press, so the text is split into single bytes that
            // all fall due at the same moment.
            for (char c : step.bytes) world_.keyboard.Press(at, std::string(1, c));
          } else {
            world_.line.CallerSends(at, step.bytes);
          }
          in_flight_ = true;
          break;
        case Script::Step::Kind::kSysopKey:
          world_.keyboard.Press(at, step.bytes);
          in_flight_ = true;
          break;
        case Script::Step::Kind::kHangUp:
          world_.line.HangUpAt(at);
          // Nobody has to take a hang-up, so it is not put in flight. The loop goes straight on,
          // and a later step's delay counts from the moment the line drops.
          done_at_ = at;
          break;
      }
    }
  }

  // A released step whose keys are still unread counts as left. With three steps, two released and
  // the second unread, this gives 1 + 1 = 2. The input is checked afresh because Pump may not have
  // run since the last key was taken.
  int StepsLeft() const {
    const bool taken = world_.line.AllReceived() && world_.keyboard.KeysLeft() == 0;
    return static_cast<int>(steps_.size() - next_) + (in_flight_ && !taken ? 1 : 0);
  }

 private:
  fake::World& world_;
  // Refers to the script's own steps, so the script must outlive the driver and must not grow
  // during the run.
  const std::vector<Script::Step>& steps_;
  bool local_ = false;
  bool started_ = false;
  size_t next_ = 0;
  bool in_flight_ = false;
  int64_t done_at_ = 0;
};

Screen ScreenOf(const platform::Console& console) {
  Screen screen;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      const uint16_t cell = console.Cell(row, col);
      // The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink
      // in bit 7: 0x9E gives foreground 14, background 1, blinking. Console positions count from
      // 1, the cells array from 0.
      const uint8_t attr = platform::CellAttr(cell);
      screen.cells[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)] =
          Cell{platform::CellChar(cell), attr & 0x0F, (attr >> 4) & 0x07, (attr & 0x80) != 0};
    }
  }
  screen.cursor_row = console.CursorRow();
  screen.cursor_col = console.CursorCol();
  return screen;
}

// What a caller's 80 x 25 ANSI terminal shows of these bytes.
Screen CallersScreen(const std::string& sent) {
  // A console of its own, so replaying the bytes leaves the door's console untouched.
  platform::Console terminal;
  terminal.Reset();
  terminal.SetWindow(1, platform::kScreenRows);
  terminal.Write(sent);
  return ScreenOf(terminal);
}

}  // namespace

Script& Script::Type(std::string_view keys) {
  // The step takes the whole pending delay, and the reset keeps it from being applied again to the
  // step after.
  steps_.push_back({Step::Kind::kType, std::string(keys), pending_delay_ms_});
  pending_delay_ms_ = 0;
  return *this;
}

Script& Script::Wait(double seconds) {
  // Waits in a row add up: Wait(1).Wait(0.5) delays the next step by 1500 ms. Zero and negative
  // values are ignored, and a wait with no step after it has no effect.
  if (seconds > 0) pending_delay_ms_ += std::llround(seconds * 1000);
  return *this;
}

Script& Script::SysopPresses(std::string_view key) {
  // The key name is resolved while the script is being built, so an unknown name throws here and
  // not in the middle of a session.
  steps_.push_back({Step::Kind::kSysopKey, SysopKey(key), pending_delay_ms_});
  pending_delay_ms_ = 0;
  return *this;
}

Script& Script::HangUp() {
  steps_.push_back({Step::Kind::kHangUp, {}, pending_delay_ms_});
  pending_delay_ms_ = 0;
  return *this;
}

// Rows count from 1; row 0 or a row past the last makes at() throw. Trailing spaces are cut, and a
// blank row gives "" because npos + 1 is 0.
std::string Screen::Row(int row) const {
  std::string text;
  for (const Cell& cell : cells.at(static_cast<size_t>(row - 1))) text += static_cast<char>(cell.ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

const Cell& Screen::At(int row, int col) const {
  return cells.at(static_cast<size_t>(row - 1)).at(static_cast<size_t>(col - 1));
}

// Each row is searched by itself after trimming, so text that wraps onto the next row is not
// found, nor are blanks that end a row.
bool Screen::Contains(std::string_view text) const {
  for (int row = 1; row <= 25; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Screen::Text() const {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += Row(row) + "\n";
  // Blank rows at the bottom vanish together with the final newline; blank rows between text stay
  // as empty lines.
  return text.substr(0, text.find_last_not_of('\n') + 1);
}

Outcome Run(const DoorIdentity& identity, const std::function<void()>& flow, const SetUp& set_up,
            const Script& script) {
  // Declared first so that it is destroyed last: the files are read into the outcome before the
  // directory goes, and the old current directory returns even when something below throws.
  NodeDirectory directory(set_up.directory);
  fake::World world;
  world.clock.SetTime(set_up.start_hour, set_up.start_minute, 0);
  // Taken after the clock is set, so that setting it does not count as elapsed time.
  const int64_t start_ms = world.clock.Ms();

  const fs::path drop_file = directory.path() / set_up.drop_file_name;
  const fs::path configuration = directory.path() / "door.cfg";
  std::vector<std::string> arguments;
  if (set_up.local) {
    arguments.emplace_back("LOCAL");
  } else {
    WriteFile(drop_file, set_up.drop_file.empty() ? DropFileFor(set_up) : set_up.drop_file);
    WriteFile(configuration,
              Crlf({drop_file.string(), set_up.bbs_name, set_up.sysop_first_name, set_up.sysop_last_name}));
    arguments = {configuration.string(), "/FD"};
  }
  // The test's own arguments come after the harness's.
  arguments.insert(arguments.end(), set_up.arguments.begin(), set_up.arguments.end());
  world.process.arguments = arguments;
  // The caller's terminal answers the ANSI probe at once, as terminals do.
  const bool answers_probe = !set_up.local && set_up.caller.ansi;
  world.line.on_send = [&world, answers_probe](std::string_view bytes) {
    // ESC[6n asks a terminal for its cursor position, and ESC[1;1R answers row 1, column 1. A
    // caller without ANSI stays silent, which is how the door can tell the two apart.
    if (answers_probe && bytes.find("\x1b[6n") != std::string_view::npos) {
      world.line.CallerSends(world.clock.Ms(), "\x1b[1;1R");
    }
  };

  ScriptDriver driver(world, script);
  // The world's own handler is kept and called after Pump, so that input released now is already
  // scheduled when the clock looks for what comes next.
  const auto next_event = world.clock.next_event;
  world.clock.next_event = [&driver, next_event](unsigned sources) {
    driver.Pump();
    return next_event(sources);
  };

  Outcome outcome;
  // Start runs as a callback inside the session because RemotePresent gives a usable answer only
  // after the drop file has been read.
  outcome.exit_status =
      RunUnderErrorTrap([&] { RunDoorSession(identity, flow, [&driver] { driver.Start(!RemotePresent()); }); });

  outcome.sent = world.line.sent;
  outcome.console = ScreenOf(platform::console());
  // A session the drop file made local has no caller's screen but the console.
  outcome.screen = set_up.local || !RemotePresent() ? outcome.console : CallersScreen(outcome.sent);
  outcome.status_lines = {outcome.console.Row(platform::kStatusRow), outcome.console.Row(platform::kStatusRow + 1)};
  // Read after the session, so it shows what the door wrote back. A run set up as local has no
  // drop file, and the field keeps its initial value.
  if (!set_up.local) outcome.drop_file = FileText(drop_file);
  outcome.error_log = FileText(ErrorLogPath());
  outcome.activity_log = FileText(ActivityLogPath());
  outcome.standard_error = world.process.standard_error;
  for (const std::string& line : world.process.diagnostics) outcome.standard_error += line + "\n";
  outcome.elapsed_ms = world.clock.Ms() - start_ms;
  // Above zero means the session ended before it had taken the whole script.
  outcome.script_steps_left = driver.StepsLeft();
  return outcome;
}

}  // namespace hingework::testing
