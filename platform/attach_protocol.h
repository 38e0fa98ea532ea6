// The console endpoint's protocol, between a headless door and the attach
// command (`--nodes`, `--attach`), over a Unix stream socket. A message is a
// type letter, a length in two bytes (high byte first) and that many bytes of
// body. Each side takes only the types the other sends, each within its own
// bounds on the length, so a peer can never make the other hold more than
// kMaxBody bytes. The decoder is a set of named states, each a table of byte
// ranges (attach_protocol.cpp); anything it cannot take breaks it for good,
// and the connection is dropped then.
//
// The exchange: the attach command says hello; the door answers with the
// session's summary, or a refusal and closes. To attach, the command then
// sends its terminal's type, terminfo paths, codeset and window size, and the
// attach message carrying the terminal's descriptor (SCM_RIGHTS); the door
// answers attached, or refused. While attached the command forwards window
// sizes; the door asks it to run the F5 shell and hears when it ended; the
// door's detached message is the last, after the terminal is put back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::attach {

// Sent by the attach command.
constexpr char kHello = 'H';         // the protocol's version, kVersion
constexpr char kTermType = 'T';      // TERM
constexpr char kTerminfo = 'I';      // TERMINFO, sent only when set
constexpr char kTerminfoDirs = 'D';  // TERMINFO_DIRS, sent only when set
constexpr char kCodeset = 'C';       // the codeset of its locale
constexpr char kWindowSize = 'W';    // rows and columns, two bytes each
constexpr char kAttach = 'A';        // empty; carries the terminal's descriptor
constexpr char kShellDone = 'S';     // empty: the F5 shell has ended
// Sent by the door.
constexpr char kSession = 'N';   // the session's summary
constexpr char kRefused = 'R';   // one line saying why; the door closes then
constexpr char kAttached = 'K';  // empty: the terminal is the console now
constexpr char kRunShell = 'P';  // run the F5 shell in this directory
constexpr char kDetached = 'X';  // why; the terminal has been put back

constexpr std::string_view kVersion = "1";
// The longest body of any message.
constexpr size_t kMaxBody = 4096;

enum class Sender : uint8_t { kAttachCommand, kDoor };

struct Message {
  char type = 0;
  std::string body;
  bool operator==(const Message&) const = default;
};

std::string Encode(char type, std::string_view body = {});

// A window size of 0 x 0 stands for a terminal that reports none.
std::string EncodeWindowSize(int rows, int cols);
bool DecodeWindowSize(std::string_view body, int& rows, int& cols);
// The largest window a console is drawn in: curses fails on sizes near its
// 16-bit limits, and nothing larger is a real terminal.
constexpr int kMaxWindowRows = 1000;
constexpr int kMaxWindowCols = 1000;
bool WindowSizeInRange(int rows, int cols);
// "window size R x C is out of range".
std::string WindowSizeRefusal(int rows, int cols);

// What `--nodes` shows of a session.
struct SessionSummary {
  int node = 0;
  int instance = 0;
  int pid = 0;
  std::string caller;  // as the drop file has it, in CP437
  int minutes_left = 0;
  int minutes_in_door = 0;
  std::string line;  // the kind of line
  std::string drop_file;
  bool attached = false;
};

// The whole kSession message. Texts too long for it are cut; a NUL inside
// one becomes a blank.
std::string EncodeSummary(const SessionSummary& summary);
// From a kSession message's body; false when it is not a summary.
bool DecodeSummary(std::string_view body, SessionSummary& summary);

class Decoder {
 public:
  enum class State : uint8_t { kType, kLengthHigh, kLengthLow, kBody, kBroken };

  // Takes what `from` sends.
  explicit Decoder(Sender from) : from_(from) {}

  // Appends every message `bytes` completes to `out`; false once broken.
  bool Feed(std::string_view bytes, std::vector<Message>& out);
  bool Broken() const { return state_ == State::kBroken; }
  // A message is begun and waits for the rest.
  bool Pending() const { return state_ != State::kType && !Broken(); }

  struct Parser;  // the state tables and their actions

 private:
  Sender from_;
  State state_ = State::kType;
  char type_ = 0;
  size_t length_ = 0;
  std::string body_;
};

}  // namespace platform::attach
