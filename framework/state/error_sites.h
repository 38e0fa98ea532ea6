// Where a failure happened: one site number per procedure, and a few more
// for the steps of start-up and for the drop-file readers and writers. The
// error log shows the site after "in Line".
//
// Two numbers stand for two sites each, as the sites have always been
// numbered and sysops' notes and scripts know them: 9903 is the ANSI probe
// and KeyCode, 9924 ClockSeconds and the USERS.SYS writer. The log line's
// file name and words tell the two apart; a new site takes a number of its
// own.
#pragma once

#include <cstdint>

namespace hingework::site {

constexpr int16_t kViewer = 0;  // a door's own steps, between the kit's calls
constexpr int16_t kCarrierLost = 9901;
constexpr int16_t kClearScreen = 9902;
constexpr int16_t kDetectAnsi = 9903;
constexpr int16_t kKeyCode = 9903;  // shared with kDetectAnsi
constexpr int16_t kPauseForEnter = 9904;
constexpr int16_t kEndSession = 9905;
constexpr int16_t kLineInput = 9906;
constexpr int16_t kDoorStartup = 9907;
constexpr int16_t kConfigurationFile = 10;
constexpr int16_t kDispatchPcboardSys = 11;
constexpr int16_t kDispatchUsersSys = 12;
constexpr int16_t kDispatchDoorSys = 13;
constexpr int16_t kDispatchCallinfo = 14;
constexpr int16_t kDispatchDoor32Sys = 15;
constexpr int16_t kDispatchDorinfo = 16;
constexpr int16_t kDispatchSfdoors = 17;
constexpr int16_t kDispatchUserinfo = 18;
constexpr int16_t kDispatchGtuserTribbs = 19;
constexpr int16_t kStartupTail = 21;
constexpr int16_t kCheckTimeouts = 9908;
constexpr int16_t kRepaintScreen = 9955;
constexpr int16_t kDisplayFile = 9918;
constexpr int16_t kClockSeconds = 9924;  // shared with kWriteUsersSys
constexpr int16_t kWriteText = 4444;
constexpr int16_t kAnsiColour = 4468;
constexpr int16_t kNewLines = 9913;
constexpr int16_t kShowStatusLine = 22222;
constexpr int16_t kToggleHelpBar = 11111;
constexpr int16_t kClearToEndOfLine = 9102;

// Drop-file readers (their missing-file sites) and the look-ups beside them.
constexpr int16_t kReadCallinfo = 20;
constexpr int16_t kReadDoorSys = 30;
constexpr int16_t kReadDoor32Sys = 32;
constexpr int16_t kReadDorinfo = 40;
constexpr int16_t kReadGtuser = 45;
constexpr int16_t kReadPcboardSys = 50;
constexpr int16_t kReadPcboardDat = 60;
constexpr int16_t kReadTribbs = 73;
constexpr int16_t kReadUserinfo = 75;
constexpr int16_t kReadUsersSys = 80;
constexpr int16_t kReadUsersSysLong = 112;
constexpr int16_t kReadSfdoors = 120;

// Drop-file writers.
constexpr int16_t kWriteCallinfo = 9917;
constexpr int16_t kWriteDoorSys = 9919;
constexpr int16_t kWriteDorinfo = 9920;
constexpr int16_t kWritePcboardSys = 9921;
constexpr int16_t kWriteSfdoors = 9922;
constexpr int16_t kWriteUserinfo = 9923;
constexpr int16_t kWriteUsersSys = 9924;  // shared with kClockSeconds
constexpr int16_t kWriteUsersSysLong = 9935;
constexpr int16_t kWriteTribbs = 9950;

}  // namespace hingework::site
