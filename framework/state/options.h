// The door's options: the arguments that begin with "--", taken out of the
// command line first, one by one (so a path with blanks survives), as
// "--name value" or "--name=value". What is left is the command tail the
// switch rules of start-up read, unchanged (the configuration path, LOCAL,
// /FD, the interrupt line). One table of options serves the parser, --help
// and the man page's list.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/line.h"

namespace hingework {

struct CommandLine {
  // The arguments that are not options, joined by single blanks.
  std::string tail;
  // --drop-file: replaces the configuration file's line 1, case kept.
  std::string drop_file;
  // --node: the node number, over what the drop file says; 0 when not given.
  int node = 0;
  // --telnet: the line is a raw telnet connection.
  bool telnet = false;
  // --charset: what the caller's terminal takes.
  platform::LineCharset charset = platform::LineCharset::kCp437;
  // --screens: where the screen files are; the working directory when empty.
  std::string screens;
  // --log: the error log; HINGWK.ERR in the working directory when empty.
  std::string log;
  // --door-data: the directory for the door's files every node shares;
  // `data` beside the configuration file when empty.
  std::string door_data;
  // --door-log: the door's activity log; beside the error log when empty.
  std::string door_log;
  // --connect: the caller's line is a connection the door makes to where
  // the BBS listens for it, a TCP port on 127.0.0.1 or a Unix socket's
  // path; port 0 and no path when not given.
  int connect_port = 0;
  std::string connect_path;
  // --check: tell what a session would use, and change nothing.
  bool check = false;
  // --nodes: list the running sessions.
  bool nodes = false;
  // --attach: the node whose session gets this terminal; -1 when not given.
  int attach_node = -1;
  // --pid: which of several sessions on that node; 0 when not given.
  int attach_pid = 0;
  bool help = false;
  bool version = false;
  // The door's own options given (door_options.h), in order, with their
  // values ("" for a switch).
  std::vector<std::pair<std::string, std::string>> door_values;
  // A usage error, naming the option; empty when the command line is good.
  std::string error;
  std::string error_option;
};

// True for the command lines of the attach command (--nodes, --attach and
// its --pid), which starts no session, whether or not they are good.
bool IsConsoleCommand(const CommandLine& line);

// What --connect names, for the sysop: "127.0.0.1:PORT" or the path; empty
// when not given.
std::string ConnectTarget(const CommandLine& line);

// Never fails: a bad option is reported in `error`.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text of --help: the command-line forms, every switch and
// option, the configuration file's lines, the environment and the exit
// statuses, for the program of that name.
std::string UsageText(const std::string& program);

// The command line of this run as start-up took it.
const CommandLine& Options();
void SetOptions(const CommandLine& options);

}  // namespace hingework
