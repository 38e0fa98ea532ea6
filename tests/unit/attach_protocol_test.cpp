// The attach protocol's decoder (a table of cases, each also fed split at
// every byte boundary), the bounds a peer cannot pass, the window sizes
// taken, the session summary, and the console names: their text and the
// listening sockets in the kernel's table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/attach_protocol.h"
#include "platform/linux/console_socket.h"

namespace {

using namespace platform;
using namespace platform::attach;

// One byte stream and its expected result; a broken stream may still yield the messages that came
// before the fault.
struct DecodeCase {
  const char* what;
  Sender from;
  std::string bytes;
  std::vector<Message> messages;  // what comes out before it breaks, if it does
  bool broken;
};

// Builds strings with NUL and high bytes, which a plain literal would end at or misread. Bytes({0,
// 24, 0, 132}) is the body of a 24 x 132 window size: rows, then columns, each high byte first.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

const std::vector<DecodeCase>& DecodeCases() {
  // A message is a type byte, a two-byte length with the high byte first, and the body, so "h", 0,
  // 1, "1" is well formed but for its type. In the last case the "g" of "garbage" breaks the
  // stream, and the good hello after it must not come out.
  static const std::vector<DecodeCase> cases = {
      {"hello", Sender::kAttachCommand, Encode(kHello, "1"), {{kHello, "1"}}, false},
      {"an attach request, whole",
       Sender::kAttachCommand,
       Encode(kHello, "1") + Encode(kTermType, "xterm") + Encode(kTerminfoDirs, "") + EncodeWindowSize(24, 132) +
           Encode(kAttach),
       {{kHello, "1"}, {kTermType, "xterm"}, {kTerminfoDirs, ""}, {kWindowSize, Bytes({0, 24, 0, 132})}, {kAttach, ""}},
       false},
      {"the door's answers",
       Sender::kDoor,
       Encode(kAttached) + Encode(kRunShell, "/sbbs/node1") + Encode(kDetached, "detached"),
       {{kAttached, ""}, {kRunShell, "/sbbs/node1"}, {kDetached, "detached"}},
       false},
      {"a body of every byte value",
       Sender::kDoor,
       Encode(kRunShell, std::string("\0\xff\x1b[2J\r\n", 8)),
       {{kRunShell, std::string("\0\xff\x1b[2J\r\n", 8)}},
       false},
      {"the longest body there is",
       Sender::kAttachCommand,
       Encode(kTerminfo, std::string(kMaxBody, 'p')),
       {{kTerminfo, std::string(kMaxBody, 'p')}},
       false},
      {"a lower-case type", Sender::kAttachCommand, "h" + Bytes({0, 1}) + "1", {}, true},
      {"a control byte for a type", Sender::kAttachCommand, Bytes({0, 0, 0}), {}, true},
      {"a letter nobody sends", Sender::kAttachCommand, Encode('Z', "x"), {}, true},
      {"the door's type from the attach command", Sender::kAttachCommand, Encode(kSession, "x"), {}, true},
      {"the attach command's type from the door", Sender::kDoor, Encode(kAttach), {}, true},
      {"a body past its type's bound", Sender::kAttachCommand, Encode(kTermType, std::string(129, 't')), {}, true},
      {"a length past every bound", Sender::kAttachCommand, "T" + Bytes({0xFF, 0xFF}) + "xterm", {}, true},
      {"an empty hello", Sender::kAttachCommand, Encode(kHello), {}, true},
      {"a window size of three bytes", Sender::kAttachCommand, Encode(kWindowSize, "abc"), {}, true},
      {"a body on an empty type", Sender::kAttachCommand, Encode(kShellDone, "x"), {}, true},
      {"good, then garbage, then good again",
       Sender::kAttachCommand,
       Encode(kHello, "1") + "garbage" + Encode(kHello, "1"),
       {{kHello, "1"}},
       true},
  };
  return cases;
}

TEST(AttachDecoder, TakesWholeMessagesAndBreaksForGood) {
  for (const DecodeCase& c : DecodeCases()) {
    // Both ends are included, so one of the two pieces is empty at split 0 and at the full size; a
    // four-byte hello is fed in five ways.
    for (size_t split = 0; split <= c.bytes.size(); ++split) {
      Decoder decoder(c.from);
      std::vector<Message> got;
      // Both calls append to the same list, so a message cut by the split must appear once, after
      // the second piece.
      const bool first = decoder.Feed(std::string_view(c.bytes).substr(0, split), got);
      const bool second = decoder.Feed(std::string_view(c.bytes).substr(split), got);
      EXPECT_EQ(got, c.messages) << c.what << ", split at " << split;
      EXPECT_EQ(decoder.Broken(), c.broken) << c.what << ", split at " << split;
      // Either piece may hold the fault, so only the two results together tell whether the stream
      // held.
      EXPECT_EQ(first && second, !c.broken) << c.what << ", split at " << split;
      // A broken decoder must not report a half-read message either.
      EXPECT_FALSE(decoder.Pending()) << c.what << ", split at " << split;
    }
  }
}

TEST(AttachDecoder, HoldsNoMoreThanOneBodyWhateverIsSent) {
  // A peer that announces the longest body and sends it a byte at a time is
  // held to it: the body never outgrows its bound, and the next byte after
  // it starts a new message.
  Decoder decoder(Sender::kAttachCommand);
  std::vector<Message> got;
  const std::string message = Encode(kTerminfo, std::string(kMaxBody, 'x'));
  // Each one-byte view points at the loop's own copy, which lives just for that call, so the
  // decoder has to keep the bytes itself.
  for (char c : message) ASSERT_TRUE(decoder.Feed(std::string_view(&c, 1), got));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body.size(), kMaxBody);
  EXPECT_FALSE(decoder.Pending());
  // A lone type byte starts the next message and leaves it waiting for its length.
  EXPECT_TRUE(decoder.Feed("T", got));
  EXPECT_TRUE(decoder.Pending());
}

// Each side travels in two bytes, so -4 is raised to 0 and 70000 lowered to 65535 rather than
// wrapping to 4464. The 300 x 1000 case needs both bytes: 300 is sent as 1, 44.
TEST(AttachWindowSize, RoundTripsAndClamps) {
  struct Case {
    int rows, cols, want_rows, want_cols;
  } cases[] = {{25, 80, 25, 80}, {0, 0, 0, 0}, {300, 1000, 300, 1000}, {-4, 70000, 0, 0xFFFF}};
  for (const Case& c : cases) {
    std::vector<Message> got;
    Decoder decoder(Sender::kAttachCommand);
    ASSERT_TRUE(decoder.Feed(EncodeWindowSize(c.rows, c.cols), got));
    ASSERT_EQ(got.size(), 1u);
    // -1 can't come out of the encoding, so a decoder that leaves a value unset is noticed.
    int rows = -1, cols = -1;
    ASSERT_TRUE(DecodeWindowSize(got[0].body, rows, cols));
    EXPECT_EQ(rows, c.want_rows);
    EXPECT_EQ(cols, c.want_cols);
  }
  int rows, cols;
  // Three bytes can't hold two sizes.
  EXPECT_FALSE(DecodeWindowSize("abc", rows, cols));
}

// The encoding can carry more than is accepted, so the range is a separate check. Each side is
// held to 1000 on its own: 1001 x 1000 and 1000 x 1001 both fail, and 0 x 0 passes.
TEST(AttachWindowSize, UpToAThousandEachWayIsTaken) {
  struct Case {
    int rows, cols;
    bool taken;
  } cases[] = {{0, 0, true},        {25, 80, true},        {1000, 1000, true}, {1001, 1000, false},
               {1000, 1001, false}, {32767, 32767, false}, {32768, 80, false}, {65535, 65535, false}};
  for (const Case& c : cases) EXPECT_EQ(WindowSizeInRange(c.rows, c.cols), c.taken) << c.rows << "x" << c.cols;
  EXPECT_EQ(WindowSizeRefusal(32768, 80), "window size 32768 x 80 is out of range");
}

// Takes one whole encoded message through the decoder and then the summary parser. It uses EXPECT
// because ASSERT can't be used in a function that returns a value.
SessionSummary Decoded(const std::string& message) {
  Decoder decoder(Sender::kDoor);
  std::vector<Message> got;
  EXPECT_TRUE(decoder.Feed(message, got));
  EXPECT_EQ(got.size(), 1u);
  SessionSummary summary;
  // The empty check comes first, since a failed EXPECT above doesn't stop the function and got[0]
  // would then not exist.
  EXPECT_TRUE(!got.empty() && DecodeSummary(got[0].body, summary));
  return summary;
}

TEST(AttachSummary, RoundTripsEveryField) {
  // The values are given by position, so they must follow the struct's field order. The numbers
  // all differ, so swapped fields show, and the caller's name has high bytes that must come back
  // unchanged.
  const SessionSummary s{7, 2, 31337, "J\x8Ergen \xE1", 59, 3, "/FD tty telnet", "/sbbs/node7/DOOR.SYS", true};
  const SessionSummary got = Decoded(EncodeSummary(s));
  EXPECT_EQ(got.node, 7);
  EXPECT_EQ(got.instance, 2);
  EXPECT_EQ(got.pid, 31337);
  EXPECT_EQ(got.caller, s.caller);
  EXPECT_EQ(got.minutes_left, 59);
  EXPECT_EQ(got.minutes_in_door, 3);
  EXPECT_EQ(got.line, s.line);
  EXPECT_EQ(got.drop_file, s.drop_file);
  EXPECT_TRUE(got.attached);
}

TEST(AttachSummary, TextsAreCutAndKeptApartSoTheMessageAlwaysFits) {
  SessionSummary s;
  // The length 3 keeps the NUL inside the string. The caller is 503 bytes long here and comes back
  // as 80, with the NUL turned into a space.
  s.caller = std::string("A\0B", 3) + std::string(500, 'c');
  s.line = std::string(5000, 'l');
  s.drop_file = std::string(5000, '/');
  const std::string message = EncodeSummary(s);
  // The 3 is the header: the type byte and two length bytes.
  EXPECT_LE(message.size(), 3 + kMaxBody);
  const SessionSummary got = Decoded(message);
  EXPECT_EQ(got.caller.substr(0, 3), "A B") << "a NUL would split the fields";
  EXPECT_EQ(got.caller.size(), 80u);
  EXPECT_FALSE(got.attached);
}

TEST(AttachSummary, AnythingElseIsNoSummary) {
  const SessionSummary good{1, 0, 2, "x", 3, 4, "l", "d", false};
  // Drops the three header bytes, leaving the fields with NULs between them. The last field is "0"
  // for not attached, which the cases below cut off or replace with "2".
  std::string body = EncodeSummary(good).substr(3);
  const std::string cases[] = {
      "",
      body.substr(0, body.rfind('\0')),       // a field short
      body + std::string(1, '\0') + "extra",  // a field more
      "x" + body,                             // a node that is no number
      body.substr(0, body.size() - 1) + "2",  // attached neither 0 nor 1
  };
  for (const std::string& bad : cases) {
    SessionSummary summary;
    EXPECT_FALSE(DecodeSummary(bad, summary)) << bad;
  }
}

// Names must have a single spelling, so leading zeros as in "node07.0" and "node7.00" are refused,
// along with trailing text, a capital N and a node too large for an int.
TEST(ConsoleNames, TextAndParseAgree) {
  EXPECT_EQ(ConsoleSocketName({7, 0}), "node7.0");
  ConsoleName name;
  ASSERT_TRUE(ParseConsoleSocketName("node32767.1234", name));
  EXPECT_EQ(name.node, 32767);
  EXPECT_EQ(name.instance, 1234) << "no bound on instances";
  for (const char* bad : {"node7", "node7.", "node.0", "node07.0", "node7.00", "node-1.0", "node7.0.x", "Node7.0",
                          "node7.0 ", "7.0", "node99999999999.0", ""}) {
    EXPECT_FALSE(ParseConsoleSocketName(bad, name)) << bad;
  }
}

// A listening socket is told by its Flags, 00010000, and a stream by Type 0001. An accepted
// connection repeats the listener's path with Flags 0. Abstract names start with @ and aren't
// paths, and the heading, the row without a path and the garbage line must be passed over without
// an error.
TEST(ConsoleNames, ListeningPathsAreReadFromTheKernelsTable) {
  const std::string table =
      "Num       RefCount Protocol Flags    Type St Inode Path\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 1001 /run/user/1000/hingework/node7.0\n"
      "0000000000000000: 00000003 00000000 00000000 0001 03 1002 /run/user/1000/hingework/node7.0\n"  // accepted
      "0000000000000000: 00000002 00000000 00010000 0001 01 1003 /run/hingework/0/node12.1\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 1004 @hingework/0/node/7/0\n"     // abstract
      "0000000000000000: 00000002 00000000 00010000 0005 01 1005 /run/hingework/0/node8.0\n"  // seqpacket
      "0000000000000000: 00000002 00000000 00000000 0002 07 1007\n"
      "garbage\n";
  const std::set<std::string> want = {"/run/user/1000/hingework/node7.0", "/run/hingework/0/node12.1"};
  EXPECT_EQ(ListeningPathsIn(table), want);
}

// Outside run_dir, the socket's parent directory must be named hingework. Below run_dir it must
// sit in a subdirectory that is a number, with or without a suffix such as ".a8Bc3d". So
// /run/hingework/node1.0 fails although its parent has the right name, and x1000 fails because it
// isn't a number.
TEST(ConsoleNames, PlacesOfConsoleSocketsAreKnownByTheirDirectory) {
  ConsolePlaces places;
  places.run_dir = "/run/hingework";
  struct Case {
    const char* path;
    bool console;
  } cases[] = {
      {"/run/user/1000/hingework/node7.0", true}, {"/tmp/x/hingework/node1.0", true},
      {"/run/hingework/1000/node1.0", true},      {"/run/hingework/1000.a8Bc3d/node1.0", true},
      {"/run/hingework/node1.0", false},          {"/run/hingework/x1000/node1.0", false},
      {"/var/run/other/node1.0", false},          {"node1.0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(InConsolePlace(places, c.path), c.console) << c.path;
}

}  // namespace
