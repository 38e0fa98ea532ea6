// The process: the command tail, the environment, and the command
// interpreter run on the sysop's terminal.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Joins arguments as the command tail: single blanks between them.
std::string JoinCommandTail(const std::vector<std::string>& args);

// What a descriptor was when the program started, before the door opened
// anything of its own: a BBS hands the caller over on one.
enum class DescriptorKind {
  kClosed,
  kSocket,  // a connected stream socket
  kListeningSocket,
  kUnconnectedSocket,  // a stream socket that never had a peer
  kDatagramSocket,     // datagrams or packets (UDP, seqpacket): no byte stream
  kTerminal,           // a tty: a pty or a serial device
  kPipe,
  kRegularFile,
  kOtherDevice,  // /dev/null and the like: no caller there
  kOther,
};

// A caller can be on one descriptor, both ways, when it is a connected
// stream socket or a terminal.
inline bool CarriesACaller(DescriptorKind kind) {
  return kind == DescriptorKind::kSocket || kind == DescriptorKind::kTerminal;
}

// Descriptors 0 and 1 as a pair (/FD) can also be pipes, one each way.
inline bool IsLineKind(DescriptorKind kind) { return CarriesACaller(kind) || kind == DescriptorKind::kPipe; }

class Process {
 public:
  virtual ~Process() = default;
  // The arguments after the program name, one by one.
  virtual std::vector<std::string> Arguments() = 0;
  // The arguments joined by single blanks.
  std::string CommandTail() { return JoinCommandTail(Arguments()); }
  // The value of an environment variable; "" when unset.
  virtual std::string GetEnv(const std::string& name) = 0;
  // True when the session has a sysop's terminal for the shell.
  virtual bool HasTerminal() = 0;
  // Runs the command interpreter ($SHELL, else /bin/sh) interactively on the
  // sysop's terminal and waits for it, with `notice` on a line of the
  // terminal first (for the sysop only); false when there is no terminal.
  // It comes back at once, the shell still running, when the session must
  // end meanwhile (SIGTERM, SIGHUP, the caller's line gone): the terminal
  // then stays the shell's, a local shell is hung up once the program ends,
  // and an attach command's goes on.
  virtual bool RunShell(const std::string& notice) = 0;
  // One line for whoever started the door (a sysop at a shell, the BBS's
  // log), on standard error; nothing when standard error is the caller's
  // line, whose screen is the door's to draw.
  virtual void Diagnose(const std::string& line) = 0;
  // Bytes as they are on standard error, for when it is the caller's line:
  // no line end added, nothing left out.
  virtual void WriteStandardError(const std::string& bytes) = 0;
  // One line of what the program prints for its user, on standard output.
  virtual void Say(const std::string& line) = 0;
  // What the descriptor was at the program's start.
  virtual DescriptorKind StartingDescriptor(int fd) = 0;
  // True when two descriptors open at the start were the same device or
  // the same open object (fd 0 and 1 of one pty, say).
  virtual bool SameStartingDescriptor(int fd_a, int fd_b) = 0;
};

}  // namespace platform
