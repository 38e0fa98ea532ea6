// The sysop's terminal through ncurses: the one file that includes curses.
// Curses is used for what it knows (terminfo, the terminal's modes, entering
// and leaving full-screen mode) and paints nothing: the painter's bytes go to
// the descriptor directly, and curses's own screens stay blank, so the only
// output curses ever makes is a clear just before a full repaint.
#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/attach_protocol.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/painter.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// Terminfo's key capabilities and the PC keys they are.
struct KeyCap {
  const char* name;
  std::string key;
};
// clang-format off
const std::array<KeyCap, 23> kKeyCaps = {{
    {"kcuu1", ExtendedKey(scan::kUp)},      {"kcud1", ExtendedKey(scan::kDown)},
    {"kcub1", ExtendedKey(scan::kLeft)},    {"kcuf1", ExtendedKey(scan::kRight)},
    {"khome", ExtendedKey(scan::kHome)},    {"kend", ExtendedKey(scan::kEnd)},
    {"kpp", ExtendedKey(scan::kPageUp)},    {"knp", ExtendedKey(scan::kPageDown)},
    {"kich1", ExtendedKey(scan::kInsert)},  {"kdch1", ExtendedKey(scan::kDelete)},
    {"kf1", ExtendedKey(scan::kF1)},        {"kf2", ExtendedKey(scan::kF2)},
    {"kf3", ExtendedKey(scan::kF3)},        {"kf4", ExtendedKey(scan::kF4)},
    {"kf5", ExtendedKey(scan::kF5)},        {"kf6", ExtendedKey(scan::kF6)},
    {"kf7", ExtendedKey(scan::kF7)},        {"kf8", ExtendedKey(scan::kF8)},
    {"kf9", ExtendedKey(scan::kF9)},        {"kf10", ExtendedKey(scan::kF10)},
    {"kf11", ExtendedKey(scan::kF11)},      {"kf12", ExtendedKey(scan::kF12)},
    {"kbs", "\b"},
}};
// clang-format on

// Signals curses would take for itself when they are at their defaults. The
// door's own handlers (signals.h) decide what they mean, so curses is kept
// away from them.
constexpr std::array<int, 6> kCursesSignals = {SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGWINCH, SIGCONT};

class KeepSignals {
 public:
  KeepSignals() {
    for (size_t i = 0; i < kCursesSignals.size(); ++i) sigaction(kCursesSignals[i], nullptr, &saved_[i]);
  }
  ~KeepSignals() {
    for (size_t i = 0; i < kCursesSignals.size(); ++i) sigaction(kCursesSignals[i], &saved_[i], nullptr);
  }
  KeepSignals(const KeepSignals&) = delete;
  KeepSignals& operator=(const KeepSignals&) = delete;

 private:
  std::array<struct sigaction, kCursesSignals.size()> saved_{};
};

std::string StringCap(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

std::string Expand(const std::string& cap, int value) {
  if (cap.empty()) return {};
  const char* text = tiparm(cap.c_str(), value);
  return text != nullptr ? text : "";
}

// The PC's colour order is the one setf and setb count in.
constexpr std::array<int, 8> kTerminalToPc = {0, 4, 2, 6, 1, 5, 3, 7};

Padding ReadPadding() {
  Padding padding;
  padding.baud = std::max(baudrate(), 0);
  padding.from_baud = tigetnum("pb") >= 0 ? tigetnum("pb") : -1;
  padding.flow_control = tigetflag("xon") > 0;
  padding.no_filler = tigetflag("npc") > 0;
  const std::string pad = StringCap("pad");
  padding.filler = pad.empty() ? '\0' : pad[0];
  return padding;
}

TerminalCaps ReadCaps(Charset charset) {
  TerminalCaps caps;
  caps.padding = ReadPadding();
  auto padded = [&caps](const char* name, int affected = 1) {
    return WithPadding(StringCap(name), caps.padding, affected);
  };
  caps.cup = StringCap("cup");  // expanded, then padded, by the painter
  caps.home_and_clear = padded("clear", std::max(tigetnum("lines"), 1));
  caps.sgr0 = padded("sgr0");
  caps.bold = padded("bold");
  caps.blink = padded("blink");
  caps.civis = padded("civis");
  caps.cnorm = padded("cnorm");
  caps.colours = std::max(tigetnum("colors"), 0);
  std::string setaf = StringCap("setaf"), setab = StringCap("setab");
  std::string setf = StringCap("setf"), setb = StringCap("setb");
  auto colour = [&caps](const std::string& cap, int n) { return WithPadding(Expand(cap, n), caps.padding); };
  int foregrounds = caps.colours >= 16 ? 16 : 8;
  for (int n = 0; n < foregrounds && n < caps.colours; ++n) {
    caps.foreground[n] = !setaf.empty() ? colour(setaf, n) : colour(setf, n < 8 ? kTerminalToPc[n] : n);
  }
  for (int n = 0; n < 8 && n < caps.colours; ++n) {
    caps.background[n] = !setab.empty() ? colour(setab, n) : colour(setb, kTerminalToPc[n]);
  }
  caps.last_cell_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  // A UTF-8 terminal draws every glyph itself; any other draws lines in its
  // own line-drawing set where it has one.
  if (charset != Charset::kUtf8) {
    caps.smacs = padded("smacs");
    caps.rmacs = padded("rmacs");
  }
  caps.glyphs = GlyphFormsFor(charset, StringCap("acsc"), !caps.smacs.empty() && !caps.rmacs.empty());
  return caps;
}

// Why the terminal curses has just set up cannot serve as the console, or "".
std::string Unusable(const std::string& type) {
  if (StringCap("cup").empty() || tigetflag("hc") > 0 || tigetflag("gn") > 0) {
    return "TERM=" + type + " cannot place the cursor, so it cannot show the console";
  }
  return {};
}

// The codeset of the locale the environment names: the name says it where
// it has one (a static door cannot always load the locale itself); else the
// C library is asked, without changing the door's own locale.
std::string EnvironmentCodeset() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string name = value;
    const size_t dot = name.find('.');
    if (dot != std::string::npos) return name.substr(dot + 1, name.find('@', dot) - dot - 1);
    break;
  }
  locale_t named = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (named == static_cast<locale_t>(0)) return {};
  std::string codeset = nl_langinfo_l(CODESET, named);
  freelocale(named);
  return codeset;
}

// Terminfo is looked for where the terminal's own environment says while
// curses reads it, and the door's environment is put back afterwards.
class TerminfoPlaces {
 public:
  explicit TerminfoPlaces(const TerminalOptions& options) {
    Use("TERMINFO", options.terminfo, saved_[0]);
    Use("TERMINFO_DIRS", options.terminfo_dirs, saved_[1]);
  }
  ~TerminfoPlaces() {
    Put("TERMINFO", saved_[0]);
    Put("TERMINFO_DIRS", saved_[1]);
  }
  TerminfoPlaces(const TerminfoPlaces&) = delete;
  TerminfoPlaces& operator=(const TerminfoPlaces&) = delete;

 private:
  static void Put(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  static void Use(const char* name, const std::optional<std::string>& value, std::optional<std::string>& saved) {
    const char* now = std::getenv(name);
    if (now != nullptr) saved = now;
    Put(name, value);
  }
  std::optional<std::string> saved_[2];
};

// Why a terminal of this type cannot serve as the console, or "": asked of
// terminfo alone before curses sets up a screen, which it would not give
// back whole for a type it cannot use.
std::string UnknownOrUnusable(const TerminalOptions& options) {
  TerminfoPlaces places(options);
  TERMINAL* const saved = cur_term;
  int error = 0;
  std::string why;
  if (setupterm(options.type.c_str(), options.out_fd, &error) != OK) {
    why = "TERM=" + options.type + " is not a terminal type this machine knows";
  } else {
    why = Unusable(options.type);
    del_curterm(cur_term);
  }
  set_curterm(saved);
  return why;
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Writes everything, waiting for room. False when the terminal has gone.
// A terminal that takes nothing for this long is not being read: the rest is
// dropped and repainted later rather than holding the door.
constexpr int kStalledWriteMs = 2000;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, kStalledWriteMs);
    if (ready < 0 && errno == EINTR) {
      if (TerminateRequested()) return true;
      continue;
    }
    if (ready <= 0) return true;
    if ((p.revents & POLLOUT) == 0) return false;
    // Small pieces: a blocking tty write waits until all of a piece fits.
    ssize_t n = write(fd, bytes.data(), std::min<size_t>(bytes.size(), 4096));
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      if (errno == EIO || errno == EPIPE || errno == ENXIO) return false;
      FailFromErrno(errno);
    }
  }
  return true;
}

}  // namespace

struct Terminal::Impl {
  int in_fd = -1;
  int out_fd = -1;
  FILE* out_file = nullptr;
  FILE* in_file = nullptr;
  SCREEN* screen = nullptr;
  termios shell_modes{};
  TerminalCaps caps;
  std::vector<KeyString> keys;
  std::string keypad_on;   // smkx: cursor keys send what terminfo says
  std::string keypad_off;  // rmkx
  std::string enable_acs;  // enacs: makes the line-drawing set reachable
  Charset charset = Charset::kUtf8;
  int rows = kScreenRows;
  int cols = kScreenCols;
  bool resizes_by_signal = true;
  int given_rows = 0;  // the size the owner gave, for a terminal that reports none
  int given_cols = 0;
  bool resize_pending = false;
  std::string hint;
  Frame shown;
  bool shown_valid = false;
  bool hint_changed = false;
  uint64_t shown_version = 0;
  bool suspended = false;
  bool closed = false;
  bool gone = false;  // the terminal stopped taking output

  // The size curses is to draw in; a size out of range is refused and the
  // last one kept, as curses fails on sizes near its limits.
  void ReadSize() {
    int new_rows = 0;
    int new_cols = 0;
    if (!DeviceSize(out_fd, new_rows, new_cols)) {
      if (given_rows > 0 && given_cols > 0) {
        new_rows = given_rows;
        new_cols = given_cols;
      } else {
        new_rows = tigetnum("lines") > 0 ? tigetnum("lines") : kScreenRows;
        new_cols = tigetnum("cols") > 0 ? tigetnum("cols") : kScreenCols;
      }
    }
    if (!attach::WindowSizeInRange(new_rows, new_cols)) return;
    rows = new_rows;
    cols = new_cols;
    resize_term(rows, cols);
  }

  // The size the terminal reports of itself; false when it reports none.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): rows, then columns, as TIOCGWINSZ gives them
  static bool DeviceSize(int fd, int& device_rows, int& device_cols) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
    device_rows = size.ws_row;
    device_cols = size.ws_col;
    return true;
  }

  void Send(std::string_view bytes) {
    if (gone) return;
    gone = !WriteAll(out_fd, bytes);
  }

  // The terminal's normal mode: what Suspend and Close give back. Never
  // throws: Close runs from the destructor.
  void LeaveProgramMode() {
    std::string bytes = keypad_off + caps.rmacs + caps.sgr0 + caps.cnorm;
    if (!gone) [[maybe_unused]]
      ssize_t ignored = write(out_fd, bytes.data(), bytes.size());
    endwin();
  }

  void EnterProgramMode() {
    KeepSignals keep;
    // Curses puts the modes back and enters full-screen mode; its screen is
    // blank, so this draws nothing the next full repaint does not replace.
    refresh();
    Send(keypad_on + enable_acs);
    shown_valid = false;
  }
};

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): in, then out, as descriptors 0 and 1
TerminalOptions LocalTerminalOptions(int in_fd, int out_fd) {
  TerminalOptions options;
  options.in_fd = in_fd;
  options.out_fd = out_fd;
  const char* type = std::getenv("TERM");
  options.type = type != nullptr ? type : "";
  options.charset = CharsetOfCodeset(EnvironmentCodeset());
  options.terminfo = EnvironmentValue("TERMINFO");
  options.terminfo_dirs = EnvironmentValue("TERMINFO_DIRS");
  return options;
}

std::string LocalCodeset() { return EnvironmentCodeset(); }

void PutTerminalBack(int fd, const std::string& type) {
  int error = 0;
  TERMINAL* saved = cur_term;
  if (type.empty() || setupterm(type.c_str(), fd, &error) != OK) return;
  const Padding padding = ReadPadding();
  std::string bytes;
  for (const char* name : {"rmkx", "rmacs", "sgr0", "cnorm", "rmcup"}) bytes += WithPadding(StringCap(name), padding);
  del_curterm(cur_term);
  set_curterm(saved);
  WriteAll(fd, bytes);
}

std::unique_ptr<Terminal> Terminal::Open(const TerminalOptions& options, std::string& why) {
  why.clear();
  const int in_fd = options.in_fd;
  const int out_fd = options.out_fd;
  if (!isatty(out_fd)) return nullptr;
  if (options.type.empty()) {
    why = "TERM is not set, so the sysop's terminal is of no known type";
    return nullptr;
  }
  why = UnknownOrUnusable(options);
  if (!why.empty()) return nullptr;
  // Curses takes the terminal's own size at once: one it cannot draw in is
  // refused before it sees it, and so is a given one.
  int rows = options.rows;
  int cols = options.cols;
  if (Impl::DeviceSize(out_fd, rows, cols) || rows > 0 || cols > 0) {
    if (!attach::WindowSizeInRange(rows, cols)) {
      why = attach::WindowSizeRefusal(rows, cols);
      return nullptr;
    }
  }

  auto impl = std::make_unique<Impl>();
  impl->charset = options.charset;
  impl->in_fd = in_fd;
  impl->out_fd = out_fd;
  impl->resizes_by_signal = options.resizes_by_signal;
  impl->given_rows = options.rows;
  impl->given_cols = options.cols;
  if (tcgetattr(out_fd, &impl->shell_modes) != 0) return nullptr;
  // Curses gets copies of the descriptors: closing its FILEs must leave the
  // door's descriptors open.
  int out_copy = dup(out_fd);
  int in_copy = dup(in_fd);
  impl->out_file = out_copy >= 0 ? fdopen(out_copy, "w") : nullptr;
  impl->in_file = in_copy >= 0 ? fdopen(in_copy, "r") : nullptr;
  if (impl->out_file == nullptr || impl->in_file == nullptr) {
    if (impl->out_file != nullptr) fclose(impl->out_file);
    else if (out_copy >= 0) close(out_copy);
    if (impl->in_file != nullptr) fclose(impl->in_file);
    else if (in_copy >= 0) close(in_copy);
    return nullptr;
  }
  {
    KeepSignals keep;
    TerminfoPlaces places(options);
    impl->screen = newterm(options.type.c_str(), impl->out_file, impl->in_file);
  }
  if (impl->screen == nullptr) {
    fclose(impl->out_file);
    fclose(impl->in_file);
    why = "TERM=" + options.type + " is not a terminal type this machine knows";
    return nullptr;
  }
  raw();
  noecho();
  nonl();
  // Curses's raw mode still turns CR into LF on input; the door wants CR.
  termios modes{};
  if (tcgetattr(out_fd, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    // ^C stays the interrupt: it ends a local test session with its
    // write-back, and the door ignores it with a caller on the line. The
    // keys that would stop or dump the door without a write-back are off.
    modes.c_lflag |= ISIG;
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(out_fd, TCSADRAIN, &modes);
    def_prog_mode();
  }

  impl->caps = ReadCaps(options.charset);
  impl->keypad_on = WithPadding(StringCap("smkx"), impl->caps.padding);
  impl->keypad_off = WithPadding(StringCap("rmkx"), impl->caps.padding);
  if (!impl->caps.smacs.empty()) impl->enable_acs = WithPadding(StringCap("enacs"), impl->caps.padding);
  for (const KeyCap& cap : kKeyCaps) {
    std::string bytes = StringCap(cap.name);
    if (!bytes.empty()) impl->keys.emplace_back(bytes, cap.key);
  }
  impl->ReadSize();
  impl->EnterProgramMode();
  return std::unique_ptr<Terminal>(new Terminal(std::move(impl)));
}

Terminal::Terminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Terminal::~Terminal() { Close(); }

void Terminal::Paint(Console& console) {
  Impl& t = *impl_;
  if (t.closed || t.suspended || t.gone) return;
  if ((t.resizes_by_signal && TakeResize()) || t.resize_pending) {
    t.resize_pending = false;
    t.ReadSize();
    t.shown_valid = false;
  }
  if (t.shown_valid && !t.hint_changed && console.Version() == t.shown_version && console.PendingBeeps() == 0) return;
  t.hint_changed = false;
  Painted painted = platform::Paint(t.shown_valid ? &t.shown : nullptr, FrameOf(console, t.rows, t.cols, t.hint),
                                    t.caps, console.PendingBeeps());
  console.TakeBeeps();
  t.Send(painted.bytes);
  t.shown = painted.shown;
  t.shown_valid = true;
  t.shown_version = console.Version();
}

void Terminal::InvalidateAll() { impl_->shown_valid = false; }

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): rows, then columns, as TIOCGWINSZ gives them
void Terminal::Resize(int rows, int cols) {
  impl_->given_rows = rows;
  impl_->given_cols = cols;
  impl_->resize_pending = true;
}

void Terminal::SetHint(const std::string& hint) {
  if (hint == impl_->hint) return;
  impl_->hint = hint;
  impl_->hint_changed = true;
}

void Terminal::Suspend() {
  Impl& t = *impl_;
  if (t.closed || t.suspended) return;
  t.LeaveProgramMode();
  t.suspended = true;
  t.shown_valid = false;
}

void Terminal::Resume() {
  Impl& t = *impl_;
  if (t.closed || !t.suspended) return;
  t.suspended = false;
  t.EnterProgramMode();
  // The shell may have left the terminal another size.
  t.ReadSize();
  Paint(console());
}

void Terminal::Close() {
  Impl& t = *impl_;
  if (t.closed) return;
  t.closed = true;
  if (!t.suspended) t.LeaveProgramMode();
  delscreen(t.screen);
  t.screen = nullptr;
  fclose(t.out_file);
  fclose(t.in_file);
  tcsetattr(t.out_fd, TCSADRAIN, &t.shell_modes);
}

int Terminal::InputFd() const { return impl_->in_fd; }

int Terminal::OutputFd() const { return impl_->out_fd; }

std::vector<KeyString> Terminal::KeyStrings() const { return impl_->keys; }

Charset Terminal::GetCharset() const { return impl_->charset; }

int Terminal::EraseChar() const {
  cc_t erase = impl_->shell_modes.c_cc[VERASE];
  return erase == _POSIX_VDISABLE ? 0x7F : erase;
}

}  // namespace platform
