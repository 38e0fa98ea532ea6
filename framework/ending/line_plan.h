// The caller's line as start-up plans it: a pure function from what the BBS
// handed over (what descriptors 0 and 1 and the drop file's handle are) and
// what the drop file and the command line say (the line type, /FD,
// --telnet, --connect) to the line's settings, or to why the door cannot run
// on it. Nothing here looks at the process or the door state.
#pragma once

#include <cstdint>
#include <string>

#include "framework/state/door_state.h"
#include "platform/line.h"
#include "platform/process.h"

namespace hingework {

struct LineFacts {
  platform::DescriptorKind fd0 = platform::DescriptorKind::kClosed;
  platform::DescriptorKind fd1 = platform::DescriptorKind::kClosed;
  bool fd0_is_fd1 = false;  // one open file, as the two ends of a pty are
  // DOOR32.SYS: its line type, its handle and what that descriptor is, and
  // line 2 as written (a handle that is no number is no handle at all).
  bool door32 = false;
  int16_t line_type = 0;  // LineType, or another number the file holds
  int handle = 0;
  platform::DescriptorKind handle_kind = platform::DescriptorKind::kClosed;
  std::string handle_line;
  std::string drop_file;   // as the sysop named it
  bool inherited = false;  // /FD
  bool telnet = false;     // --telnet
  platform::LineCharset charset = platform::LineCharset::kCp437;
  // --connect: a port on 127.0.0.1 or a socket's path, and the two as the
  // sysop reads them; empty when the door does not connect.
  int connect_port = 0;
  std::string connect_path;
  std::string connect_target;
  int com_port = 1;
  int com_irq = 0;
  std::string device;  // what HINGEWORK_COM<n> names for com_port
};

// What start-up makes of the caller's line, and why the door could not run
// on it when it cannot.
struct LinePlan {
  platform::LineSettings settings;
  std::string what;     // where the line is, for the sysop
  std::string problem;  // empty when the door can run on it
  std::string subject;  // the handle or variable concerned
  // The problem lies in descriptors only the BBS hands over.
  bool known_only_under_the_bbs = false;
};

LinePlan PlanLineFor(const LineFacts& facts);

// A DOOR32.SYS of line type 0 (local) that names a connected socket above 2,
// without /FD: WWIV writes type 0 for every mode, its caller's socket on
// line 2, so the caller is on a line after all.
bool LocalTypeNamesASocket(const LineFacts& facts);

// Why a local session cannot run on these descriptors: it needs 0 and 1 to
// be a terminal, or it would run unseen. Empty when it can.
std::string LocalSessionProblemFor(const LineFacts& facts);

// What a descriptor is, as the sysop reads it ("is a pipe, which ...").
const char* WhatTheDescriptorIs(platform::DescriptorKind kind);

std::string HandleName(int handle);

// The variable that names COM n's device.
std::string SerialDeviceVariable(int com_port);

}  // namespace hingework
