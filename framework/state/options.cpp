// The option table, its parser and the usage text.
#include "framework/state/options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "framework/state/door_options.h"
#include "platform/line.h"

namespace hingework {

namespace {

// What Options() hands out. ParseCommandLine does not touch it: its result counts for the rest of
// the door only once SetOptions has stored it.
CommandLine current;

// One row per option. `value` names the value an option takes; nullptr for
// a switch that takes none.
struct Option {
  const char* name;
  const char* value;
  const char* help;
  // Takes the value; false when it is not one the option can take.
  bool (*set)(CommandLine& line, const std::string& value);
};

// Digits only, so a sign, a blank or a decimal point is refused. `number` is written only on
// success and keeps its former value otherwise.
bool NumberIn(const std::string& text, int low, int high, int& number) {
  // Seven digits are enough for the highest bound in use, 4194304, and keep atoi far inside an
  // int. Leading zeros count towards the seven: "0000080" is 80, "00000080" is refused.
  if (text.empty() || text.size() > 7) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const int value = std::atoi(text.c_str());
  if (value < low || value > high) return false;
  number = value;
  return true;
}

// The upper end is that of the 16-bit node_number field in the door state.
bool PositiveNumber(const std::string& text, int& number) { return NumberIn(text, 1, 32767, number); }

// The largest process id Linux hands out.
constexpr int kHighestPid = 4194304;

// Records the error and does not stop the parse; callers go on or return by themselves. The
// option's name is kept beside the words because IsConsoleCommand reads it.
void Fail(CommandLine& line, const std::string& option, const std::string& what) {
  if (!line.error.empty()) return;  // the first error is the one told
  line.error = what;
  line.error_option = option;
}

// The one host --connect reaches: the BBS runs on this machine, and a door
// connecting elsewhere would serve a caller it cannot know.
constexpr const char* kLoopback = "127.0.0.1";

// PORT or 127.0.0.1:PORT, else a path, which holds a slash ("./name" in the
// working directory). Any other HOST:PORT is refused by name.
bool TakeConnect(CommandLine& line, const std::string& value) {
  // Both forms are cleared first so that the last --connect wins. ConnectTarget prefers the path,
  // so without this "--connect ./bbs --connect 2323" would still give ./bbs.
  line.connect_port = 0;
  line.connect_path.clear();
  // Looked for before the colon, so that a path such as ./node:1 is not taken for a host and a
  // port.
  if (value.find('/') != std::string::npos) {
    line.connect_path = value;
    // A longer path is refused here, and the parser then words the error from the option's name
    // and value.
    return value.size() <= platform::kLongestSocketPath;
  }
  const size_t colon = value.rfind(':');
  // The host is all that stands before the last colon and must equal kLoopback as text:
  // "localhost:2323" is refused, and so is ":2323" with its empty host.
  if (colon != std::string::npos && value.substr(0, colon) != kLoopback) {
    Fail(line, "--connect",
         "--connect reaches " + std::string(kLoopback) + " only, not \"" + value.substr(0, colon) + "\"");
    // True although the value is refused: the exact message is already recorded, and the parser's
    // general one has nothing to add.
    return true;
  }
  // A bare port and the part after the colon go through the same check; port 0 is refused, which
  // leaves 0 free to mean that no port was given.
  return NumberIn(colon == std::string::npos ? value : value.substr(colon + 1), 1, 65535, line.connect_port);
}

// The parser and --help both work from this table, so a new row is parsed and listed at once, in
// the order given here. A setter for a value returns false to have it refused, as an empty path is
// ("--log="); a setter for a switch must return true, since the parser's refusal message needs a
// value name and a switch has none.
constexpr Option kOptions[] = {
    {"--drop-file", "PATH",
     "the node's drop file, in place of line 1 of the configuration file, found ignoring case as line 1 is "
     "(%PCBDRIVE%, %PCBDIR%, %PCBNODE% and %WCNODEID% replaced)",
     [](CommandLine& line, const std::string& value) {
       line.drop_file = value;
       return !value.empty();
     }},
    {"--node", "N", "the node number, over what the drop file says (1 to 32767)",
     [](CommandLine& line, const std::string& value) { return PositiveNumber(value, line.node); }},
    {"--telnet", nullptr,
     "the caller's line is a raw telnet connection: telnet commands are taken out of what the caller sends and "
     "every 0xFF the door sends is doubled; the door sends no negotiation of its own",
     [](CommandLine& line, const std::string&) { return line.telnet = true; }},
    {"--charset", "cp437|utf8",
     "the caller's character set: cp437 (the default) sends the door's bytes as they are; utf8 sends them as "
     "UTF-8 (the controls a terminal acts on kept, so ANSI passes unchanged) and takes the caller's UTF-8 typing "
     "back as CP437: with Mystic, a raw socket or an rlogin door server when callers use UTF-8 terminals, never "
     "with a BBS's own translation on",
     [](CommandLine& line, const std::string& value) {
       // Matched exactly, so "UTF8" or "utf-8" is refused and not taken for the default.
       if (value == "cp437") {
         line.charset = platform::LineCharset::kCp437;
       } else if (value == "utf8") {
         line.charset = platform::LineCharset::kUtf8;
       } else {
         return false;
       }
       return true;
     }},
    {"--screens", "DIR",
     "where the screen files (82, MENU, 1 to 80) are; else the first that holds MENU of the working directory, the "
     "configuration file's and the installed examples",
     [](CommandLine& line, const std::string& value) {
       line.screens = value;
       return !value.empty();
     }},
    {"--log", "FILE", "the error log, in place of HINGWK.ERR in the working directory",
     [](CommandLine& line, const std::string& value) {
       line.log = value;
       return !value.empty();
     }},
    {"--door-data", "DIR",
     "the directory for the files every node of the door shares; a data directory beside the configuration file "
     "by default",
     [](CommandLine& line, const std::string& value) {
       line.door_data = value;
       return !value.empty();
     }},
    {"--door-log", "FILE", "the door's activity log, in place of the door's name and .log beside the error log",
     [](CommandLine& line, const std::string& value) {
       line.door_log = value;
       return !value.empty();
     }},
    {"--connect", "PORT|PATH",
     "connect to where the BBS listens: a TCP PORT on 127.0.0.1, or a Unix socket's PATH (with a slash); that "
     "socket is the caller's line (raw unless --telnet), whatever /FD and the drop file say; the node runs headless",
     TakeConnect},
    {"--check", nullptr,
     "read the configuration and the drop file as a session would and print what it would use and every "
     "problem, without opening the line or changing anything; the exit status is 0 only when it found no problem",
     [](CommandLine& line, const std::string&) { return line.check = true; }},
    {"--nodes", nullptr,
     "list the running sessions of this user (and of root), a line each: node, instance, process id, caller, "
     "minutes left, minutes in the door, the kind of line and the drop file",
     [](CommandLine& line, const std::string&) { return line.nodes = true; }},
    {"--attach", "N",
     "attach this terminal to the session on node N (0 to 32767) as its sysop console; Ctrl-] detaches",
     [](CommandLine& line, const std::string& value) { return NumberIn(value, 0, 32767, line.attach_node); }},
    {"--pid", "P", "with --attach: the session of process P, where several run on the node",
     [](CommandLine& line, const std::string& value) { return NumberIn(value, 1, kHighestPid, line.attach_pid); }},
    {"--help", nullptr, "print this text and exit",
     [](CommandLine& line, const std::string&) { return line.help = true; }},
    {"--version", nullptr, "print the door's and the framework's names and versions and exit",
     [](CommandLine& line, const std::string&) { return line.version = true; }},
};

// The whole name must match, dashes and case included; shortened options are not recognised.
const Option* Find(const std::string& name) {
  for (const Option& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// The door's own option at arguments[i], its value with it.
void TakeDoorOption(CommandLine& line, const DoorOptionRow& option, const std::vector<std::string>& arguments,
                    size_t equals, size_t& i) {
  const std::string& argument = arguments[i];
  // A switch is kept with an empty value, so its presence in door_values is what tells that it was
  // given. Entries are added in the order of the command line and a repeated option adds another,
  // so whoever reads them decides which one counts.
  if (option.value.empty()) {
    if (equals != std::string::npos) {
      Fail(line, option.name, option.name + " takes no value");
      return;
    }
    line.door_values.emplace_back(option.name, "");
  } else if (equals != std::string::npos) {
    line.door_values.emplace_back(option.name, argument.substr(equals + 1));
  } else if (i + 1 < arguments.size()) {
    // Moves the parser's own index on as well, so that the value is not read again as an option or
    // as part of the tail.
    line.door_values.emplace_back(option.name, arguments[++i]);
  } else {
    Fail(line, option.name, option.name + " needs a value: " + option.value);
  }
}

}  // namespace

// Goes through the arguments once, sorting them into option values and the tail: "door.cfg /FD
// --node 3" gives the tail "door.cfg /FD" and node 3. An error does not end the loop, so later
// options still take effect in the result; the caller has to look at `error` before using it.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool options_end = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Only two dashes make an option: "/FD", "LOCAL" and "-x" go to the tail, joined by single
    // blanks. After a bare "--" everything does, even what looks like an option.
    if (options_end || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      if (!line.tail.empty()) line.tail += ' ';
      line.tail += argument;
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    const size_t equals = argument.find('=');
    // Without an equals sign `equals` is npos and the name is the whole argument. The first one
    // splits, so a value may hold others: "--log=a=b" names the file a=b.
    const std::string name = argument.substr(0, equals);
    const Option* option = Find(name);
    // The framework's table is asked first, so a door's option of the same name is never reached;
    // UsageText leaves such a row out for that reason.
    if (option == nullptr) {
      if (const DoorOptionRow* own = FindDoorOption(name)) {
        TakeDoorOption(line, *own, arguments, equals, i);
        continue;
      }
      Fail(line, name, "unknown option " + name + " (--help lists them)");
      continue;
    }
    std::string value;
    if (option->value == nullptr) {
      if (equals != std::string::npos) {
        Fail(line, name, name + " takes no value");
        continue;
      }
    } else if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is the value whatever it looks like: "--log --check" logs to a file
      // named --check and checks nothing.
      value = arguments[++i];
    } else {
      Fail(line, name, name + " needs a value: " + option->value);
      continue;
    }
    if (!option->set(line, value)) Fail(line, name, name + " cannot take \"" + value + "\" as " + option->value);
  }
  // Judged after the loop because --pid may stand before --attach. Node 0 can be attached to, so a
  // negative attach_node is what means that none was given. Like the two checks below, it gives
  // way to an error found earlier.
  if (line.attach_pid != 0 && line.attach_node < 0) Fail(line, "--pid", "--pid picks a session for --attach");
  if (line.nodes && line.attach_node >= 0) Fail(line, "--nodes", "--nodes and --attach do not go together");
  if (IsConsoleCommand(line) && !line.tail.empty()) {
    Fail(line, line.nodes ? "--nodes" : "--attach",
         std::string(line.nodes ? "--nodes" : "--attach") + " takes no configuration or switch: " + line.tail);
  }
  return line;
}

// The error's option counts too: after "--attach abc" attach_node is still unset, yet the sysop
// meant a console command and not a session, and the answer must say so.
bool IsConsoleCommand(const CommandLine& line) {
  return line.nodes || line.attach_node >= 0 || line.attach_pid != 0 || line.error_option == "--attach" ||
         line.error_option == "--pid" || line.error_option == "--nodes";
}

namespace {

// --help fits a terminal of 80 columns.
constexpr size_t kHelpWidth = 80;

// `text` broken at its blanks into lines of at most kHelpWidth columns: the
// first after `head` (padded to `indent` columns, or on a line of its own
// when longer), the rest indented by `indent`.
std::string Wrapped(const std::string& head, size_t indent, const std::string& text) {
  std::string out = head;
  if (text.empty()) return out + "\n";
  // At least one blank has to stay between head and text: at an indent of 30 a head of 29 columns
  // still shares the line, one of 30 does not. An empty head is let through, or a paragraph would
  // begin with an empty line.
  if (!out.empty() && out.size() + 1 > indent) {
    out += "\n";
    out += std::string(indent, ' ');
  } else {
    out.resize(indent, ' ');
  }
  size_t column = indent;
  // Set while the line holds only its indent. It keeps a blank from going before the first word,
  // and a word wider than the line from breaking over and over: such a word is written whole and
  // runs past the width.
  bool line_empty = true;
  for (size_t at = 0; at < text.size();) {
    const size_t blank = text.find(' ', at);
    const std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
    at = blank == std::string::npos ? text.size() : blank + 1;
    // Two blanks in a row give an empty word; skipping it makes them one.
    if (word.empty()) continue;
    // The 1 is the blank before the word: from column 74 a word of five letters ends at 80 and
    // stays, one of six moves to the next line.
    if (!line_empty && column + 1 + word.size() > kHelpWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_empty = false;
  }
  return out + "\n";
}

struct HelpRow {
  std::string head;
  std::string text;
};

// Rows of a head and its text, the texts in one column after the widest
// head that leaves them room.
std::string HelpTable(const std::vector<HelpRow>& rows, size_t widest_head) {
  size_t column = 0;
  for (const HelpRow& row : rows) {
    // Two columns of space follow the widest head that counts. In the framework's options that is
    // "  --charset cp437|utf8" with 22, so the texts start after column 24. A head over the limit
    // does not push the column out; Wrapped gives it a line of its own.
    if (row.head.size() <= widest_head) column = std::max(column, row.head.size() + 2);
  }
  std::string out;
  for (const HelpRow& row : rows) out += Wrapped(row.head, column, row.text);
  return out;
}

// No head and no indent, so the text runs over the full width.
std::string Paragraph(const std::string& text) { return Wrapped("", 0, text); }

}  // namespace

std::string UsageText(const std::string& program) {
  std::string text;
  // The program's name is part of each head, so the column moves with its length, and a long name
  // can push heads past the limit of 44 onto lines of their own. The seven blanks line the later
  // rows up with "Usage: ".
  text += HelpTable(
      {
          {"Usage: " + program + " CONFIGURATION /FD [OPTIONS]", "a caller handed over on standard input and output"},
          {"       " + program + " CONFIGURATION [OPTIONS]", "the caller on COM n, or as DOOR32.SYS says"},
          {"       " + program + " CONFIGURATION --connect PORT|PATH", "a connection to the BBS"},
          {"       " + program + " LOCAL", "a local test session, no drop file"},
          {"       " + program + " --check CONFIGURATION [/FD] [OPTIONS]",
           "what a session would use, and its problems"},
          {"       " + program + " --nodes", "the running sessions"},
          {"       " + program + " --attach N [--pid P]", "this terminal as node N's sysop console"},
          {"       " + program + " --help | --version", ""},
      },
      44);
  text += "\nSwitches, after the configuration file's path (any case):\n";
  text += HelpTable({{"  /FD",
                      "the caller is on standard input and output (a pty, a socket or a pipe); the node runs "
                      "headless, whatever the drop file says"},
                     {"  LOCAL", "a local test session on this terminal: no configuration, drop file or line"},
                     {"  /n, %IRQ%", "an interrupt line (accepted and ignored on Linux)"}},
                    20);
  text += "\nOptions:\n";
  // Built from kOptions, so these rows follow the parser by themselves; the tables written out by
  // hand around them have to be changed together with what they describe.
  std::vector<HelpRow> options;
  for (const Option& option : kOptions) {
    // A switch has a null value, which must not reach the std::string constructor.
    options.push_back(
        {std::string("  ") + option.name + (option.value ? std::string(" ") + option.value : ""), option.help});
  }
  text += HelpTable(options, 30);
  // Shows what SetDoorOptions has stored by now; called before it, the text lacks this section.
  if (!DoorOptions().empty()) {
    text += "\nOptions of this door:\n";
    std::vector<HelpRow> own;
    for (const DoorOptionRow& option : DoorOptions()) {
      if (Find(option.name) != nullptr) continue;  // the framework's
      own.push_back({"  " + option.name + (option.value.empty() ? "" : " " + option.value), option.help});
    }
    text += HelpTable(own, 30);
  }
  text += "\nThe configuration file, one value a line:\n";
  text += HelpTable(
      {{"  1",
        "the drop file: DOOR32.SYS, DOOR.SYS, PCBOARD.SYS, USERS.SYS, CALLINFO.BBS, DORINFOx.DEF, SFDOORS.DAT, "
        "USERINFO.DAT, GTUSER.BBS or TRIBBS.SYS, its path matched ignoring case; %PCBDRIVE%, %PCBDIR%, "
        "%PCBNODE% and %WCNODEID% are replaced (--drop-file takes its place)"},
       {"  2", "the BBS's name"},
       {"  3", "the sysop's first name"},
       {"  4", "the sysop's last name"},
       {"  5", "GTUSER.BBS only: the port"},
       {"  6", "GTUSER.BBS only: the node"}},
      5);
  text += "\n" + Paragraph(
                     "The caller's time changes the sysop makes go back into the drop file; DOOR32.SYS and GTUSER.BBS "
                     "are never written back, so on those nodes they go nowhere.");
  text += "\nEnvironment:\n";
  // The row of four names is 37 columns wide, over the limit of 26, so its text starts on the next
  // line; the other texts start after column 26.
  text += HelpTable({{"  HINGEWORK_COM<n>", "the serial device of COM n (required for a session on COM n without /FD)"},
                     {"  HINGEWORK_DRIVE_<X>", "the directory a DOS drive letter X: in a BBS file stands for (else /)"},
                     {"  HINGEWORK_CONSOLE_DUMP", "a file the local console is written to at the end"},
                     {"  PCBDRIVE, PCBDIR, PCBNODE, WCNODEID", "replaced in the drop file's path"},
                     {"  PCBDAT", "names PCBOARD.DAT"},
                     {"  XDG_RUNTIME_DIR",
                      "where a headless node's console is offered and --nodes and --attach look: hingework/ "
                      "in it"},
                     {"  HINGEWORK_RUN_DIR", "the same without XDG_RUNTIME_DIR: <uid>/ in it (unset: the install's)"},
                     {"  TERM", "the sysop's terminal, for a local session and --attach"}},
                    26);
  text += "\n" + Paragraph(
                     "Failures are logged, one line each, in HINGWK.ERR in the working directory (or the --log file), "
                     "the failure's code and place, the file concerned and what failed in words; and told on standard "
                     "error, unless that is the caller's line. Screen files are taken from --screens, else from the "
                     "first of the working directory, the configuration file's directory and the installed example "
                     "screens that holds a MENU.");
  text += "\nExit status:\n";
  // The statuses are written out as text and tied to no constant, so a changed status must be
  // changed here by hand.
  text +=
      HelpTable({{"  0", "an ordinary end: Q, a hang-up, the inactivity or time limit, SIGTERM, the sysop's F8"},
                 {"  2", "a usage error: an unknown option or a bad value (--connect to a host but 127.0.0.1)"},
                 {"  3",
                  "the configuration: no file named, the file missing, unreadable or short, or a drop-file name of no "
                  "known format"},
                 {"  4", "the drop file: missing, unreadable, empty or unusable"},
                 {"  5",
                  "the caller's line: a DOOR32.SYS handle that is not a line, COM n without a device, a device or "
                  "descriptor that cannot be used, a local session on no terminal or on a TERM that cannot be used, a "
                  "--connect that fails"},
                 {"  6", "any other failure, a failed write-back included"}},
                5);
  text += "\n" + Paragraph(
                     "--attach ends with 0 once the door lets the terminal go (Ctrl-], the session's end), 2 for a "
                     "usage error, 7 when no session of this user runs on the node (or several do and --pid picks "
                     "none), 8 when the door refuses, 9 when standard input is not a terminal (or TERM is not set), 10 "
                     "when the door went away while attached (the terminal is put back), 128+n when signal n ended "
                     "it.");
  return text;
}

std::string ConnectTarget(const CommandLine& line) {
  if (!line.connect_path.empty()) return line.connect_path;
  return line.connect_port > 0 ? std::string(kLoopback) + ":" + std::to_string(line.connect_port) : std::string();
}

// A reference to the stored options, so one kept across a SetOptions shows the new values.
const CommandLine& Options() { return current; }

void SetOptions(const CommandLine& options) { current = options; }

}  // namespace hingework
