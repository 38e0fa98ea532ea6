// Files as a DOS door sees them: case-blind names, DOS paths, text line ends,
// the whole-file rewrite and its failure, appends, records in place, and the
// kept files: which links they follow, and that a write goes only to the
// file read. Each test works in a fresh temporary directory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/failure.h"
#include "platform/files.h"

namespace {

using Lines = std::vector<std::string>;

// The failure code a call throws, or 0 when it returns.
platform::DoorError FailureOf(const std::function<void()>& call) {
  // Catches DoorError alone; any other exception goes on to the test and fails it there.
  try {
    call();
  } catch (const platform::DoorError& error) {
    return error;
  }
  // An empty error has code 0, which the callers take to mean that the call returned.
  return {};
}

int FailureCode(const std::function<void()>& call) { return FailureOf(call).code; }

// Gives each test its own directory under /tmp and helpers that reach it with plain system calls
// and streams, so the checks do not lean on the platform functions being tested.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the name it made over the X's.
    char pattern[] = "/tmp/files_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The current directory belongs to the whole process: without going back, the removal below
    // would take it away from under the tests that follow.
    if (!cwd_.empty()) {
      ASSERT_EQ(chdir(cwd_.c_str()), 0);
    }
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
  }

  // An empty name gives the directory itself, which is how Entries("") lists the root.
  std::string At(const std::string& name) const { return root_ + "/" + name; }
  // A failed ASSERT in a helper leaves the helper, not the test that called it; the test goes on,
  // marked as failed.
  void MakeDir(const std::string& name) const { ASSERT_EQ(mkdir(At(name).c_str(), 0755), 0); }
  // Overwrites an existing file in place, so it stays the same file with the same inode; the
  // kept-file tests need that. The stream is a temporary, closed and flushed by the end of the
  // statement.
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(At(name), std::ios::binary) << bytes;
  }
  // A file that cannot be opened also gives "", so an empty result alone does not show that the
  // file is there.
  std::string Get(const std::string& name) const {
    std::ifstream in(At(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Follows links, so for a link this is the target's mode. The mask drops the file type and keeps
  // the permission, set-id and sticky bits.
  mode_t ModeOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(stat(At(name).c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  // Names beginning with a dot are included, so a temporary left behind shows up. Sorted, because
  // readdir promises no order; capitals come before small letters.
  Lines Entries(const std::string& dir) const {
    Lines names;
    DIR* d = opendir(At(dir).c_str());
    while (const dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  void EnterRoot() {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    // Kept before the chdir; a non-empty cwd_ is what tells TearDown to go back.
    cwd_ = buffer;
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }

  std::string root_;
  std::string cwd_;
};

// A small tree in lower case, with menu and MENU side by side. It needs a file system that tells
// case apart; on any other the second Put would overwrite the first.
class FilesResolve : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    MakeDir("sbbs");
    MakeDir("sbbs/node1");
    Put("sbbs/node1/door.sys", "x");
    MakeDir("screens");
    Put("screens/menu", "lower");
    Put("screens/MENU", "upper");
    Put("screens/82", "n");
  }
};

TEST_F(FilesResolve, MatchesEachComponentIgnoringCase) {
  struct Case {
    std::string given, resolved;
  } cases[] = {
      {"/SBBS/NODE1/DOOR.SYS", "/sbbs/node1/door.sys"},
      {"/sbbs/Node1/Door.Sys", "/sbbs/node1/door.sys"},
      {"/sbbs/node1/door.sys", "/sbbs/node1/door.sys"},
      // Where both cases exist the name as written wins.
      {"/SCREENS/MENU", "/screens/MENU"},
      {"/Screens/menu", "/screens/menu"},
      // What matches nothing is kept as given, the rest with it.
      {"/SBBS/NODE1/NEW.TXT", "/sbbs/node1/NEW.TXT"},
      {"/SBBS/NODE2/DOOR.SYS", "/sbbs/NODE2/DOOR.SYS"},
      {"/SBBS/../SBBS/NODE1/DOOR.SYS", "/sbbs/../sbbs/node1/door.sys"},
      {"/SBBS//NODE1/", "/sbbs//node1/"},
  };
  for (const Case& c : cases) {
    // The random part of root_ can hold both cases and stands before both paths, so this also
    // checks that a directory written exactly right comes back unchanged.
    EXPECT_EQ(platform::ResolvePath(root_ + c.given), root_ + c.resolved) << c.given;
  }
}

TEST_F(FilesResolve, RelativePathsStartAtTheCurrentDirectory) {
  EnterRoot();
  // The answer stays relative, as the path was given; a leading ./ is kept too.
  EXPECT_EQ(platform::ResolvePath("SBBS/NODE1/DOOR.SYS"), "sbbs/node1/door.sys");
  EXPECT_EQ(platform::ResolvePath("./SCREENS/82"), "./screens/82");
  EXPECT_EQ(platform::ResolvePath("NOTHING"), "NOTHING");
  EXPECT_TRUE(platform::FileExists("SBBS/NODE1/DOOR.SYS"));
}

TEST_F(FilesResolve, EveryOperationResolvesItsName) {
  EXPECT_EQ(platform::ReadTextLines(At("SBBS/NODE1/DOOR.SYS")), Lines{"x"});
  EXPECT_EQ(platform::FileLength(At("SCREENS/82")), 1);
  platform::WriteTextFile(At("SBBS/NODE1/DOOR.SYS"), {"y"});
  platform::AppendLine(At("SBBS/NODE1/LOG.TXT"), "z");
  EXPECT_EQ(Get("sbbs/node1/door.sys"), "y\r\n");
  // door.sys was rewritten under the name it had, not joined by a DOOR.SYS. LOG.TXT matched
  // nothing, so it was made as written, inside the directory that SBBS/NODE1 resolved to.
  EXPECT_EQ(Entries("sbbs/node1"), (Lines{"LOG.TXT", "door.sys"}));
}

TEST_F(FilesTest, FilesExistWhenTheyCanBeRead) {
  Put("door.sys", "x");
  MakeDir("dir");
  EXPECT_TRUE(platform::FileExists(At("door.sys")));
  EXPECT_TRUE(platform::FileExists(At("DOOR.SYS")));
  EXPECT_FALSE(platform::FileExists(At("missing")));
  EXPECT_FALSE(platform::FileExists(At("missing/door.sys")));
  // A directory can be opened and read in its own way, but it is no file to the door.
  EXPECT_FALSE(platform::FileExists(At("dir")));
  EXPECT_FALSE(platform::FileExists(""));
  if (geteuid() != 0) {  // root reads anything
    ASSERT_EQ(chmod(At("door.sys").c_str(), 0), 0);
    EXPECT_FALSE(platform::FileExists(At("door.sys")));
  }
}

// The drive variables belong to the whole process, so their values are saved before each test and
// put back after it.
class FilesDosPath : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("HINGEWORK_DRIVE_C");
    Save("HINGEWORK_DRIVE_D");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      // A variable that was unset must be unset again, not set to an empty string, so the two are
      // kept apart by the optional.
      if (value.has_value()) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Save(const std::string& name) {
    // getenv points into the environment, which a later setenv may change, so the value is copied
    // into a string at once.
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(FilesDosPath, DriveLettersAndBackslashes) {
  setenv("HINGEWORK_DRIVE_C", "/srv/bbs", 1);
  unsetenv("HINGEWORK_DRIVE_D");
  // With C mapped, its directory takes the place of C: and a path without a backslash after the
  // colon still starts there. With D unset the drive is the root, so D: alone gives "/". A digit
  // is no drive letter, so in 1:\X just the backslash changes.
  struct Case {
    std::string dos, local;
  } cases[] = {
      {"C:\\PCB\\USERS", "/srv/bbs/PCB/USERS"},
      {"c:\\pcb\\users", "/srv/bbs/pcb/users"},
      {"C:USERS", "/srv/bbs/USERS"},
      {"C:\\", "/srv/bbs"},
      {"D:\\PCB\\USERS", "/PCB/USERS"},
      {"d:USERS", "/USERS"},
      {"D:", "/"},
      {"PCB\\USERS", "PCB/USERS"},
      {"\\PCB\\USERS", "/PCB/USERS"},
      {"/already/local", "/already/local"},
      {"1:\\X", "1:/X"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::LocalPathFromDos(c.dos), c.local) << c.dos;

  // A slash at the end of the mapping must not be doubled in the result.
  setenv("HINGEWORK_DRIVE_C", "/srv/bbs/", 1);
  EXPECT_EQ(platform::LocalPathFromDos("C:\\PCB"), "/srv/bbs/PCB");
  // An empty value acts like an unset one: the path starts at the root.
  setenv("HINGEWORK_DRIVE_C", "", 1);
  EXPECT_EQ(platform::LocalPathFromDos("C:\\PCB"), "/PCB");
}

using FilesText = FilesTest;

TEST_F(FilesText, LineEnds) {
  // Short lines up to a CR at the last byte of the first read (65536 bytes);
  // its LF starts the next read.
  std::string across_reads;
  Lines across_reads_lines;
  // Each round adds 99 characters and CR LF, 101 bytes. It stops after 648 rounds at 65448 bytes,
  // since one more would pass 65533; the 2 taken off leave at least two bytes for the line that
  // follows.
  while (across_reads.size() + 101 <= 65535 - 2) {
    across_reads += std::string(99, 'x') + "\r\n";
    across_reads_lines.push_back(std::string(99, 'x'));
  }
  // Fills up to 65535 bytes, here with 87 z's, so that the CR added in the table is byte 65536 and
  // its LF byte 65537.
  const std::string last(65535 - across_reads.size(), 'z');
  across_reads += last;
  across_reads_lines.push_back(last);
  across_reads_lines.push_back("B");
  // What is over 4096 characters is dropped up to the line end and does not become a line of its
  // own: 5000 x's give 4096 and then B. A CR before the LF is not text, so 4095 x's and CR LF give
  // exactly 4095.
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"LF", "A\nB\n", {"A", "B"}},
      {"mixed", "A\r\nB\nC\r\n", {"A", "B", "C"}},
      {"no final line end", "A\r\nB", {"A", "B"}},
      {"Ctrl-Z ends the file",
       "A\r\nB\x1a"
       "C\r\n",
       {"A", "B"}},
      {"Ctrl-Z after the last line end", "A\r\n\x1a", {"A"}},
      {"empty", "", {}},
      {"only Ctrl-Z", "\x1a", {}},
      {"blank lines kept", "\r\n\nA\r\n\r\n", {"", "", "A", ""}},
      {"lone CR is text", "A\rB\n", {"A\rB"}},
      {"CR LF across reads", across_reads + "\r\nB\r\n", across_reads_lines},
      {"a long line is cut at 4 KiB", std::string(5000, 'x') + "\r\nB", {std::string(4096, 'x'), "B"}},
      {"4 KiB before the CR", std::string(4096, 'x') + "\r\nB", {std::string(4096, 'x'), "B"}},
      {"the CR is the line's 4096th byte", std::string(4095, 'x') + "\r\nB", {std::string(4095, 'x'), "B"}},
  };
  for (const Case& c : cases) {
    Put("t.txt", c.bytes);
    EXPECT_EQ(platform::ReadTextLines(At("t.txt")), c.lines) << c.name;
  }
}

// What a drop file's write-back relies on: the lines read with their ends
// and rewritten with them give the file back byte for byte, whatever ends
// it had; only what a Ctrl-Z ends and what a cut line loses stay behind.
TEST_F(FilesText, LinesRewrittenWithTheirEndsGiveTheFileBack) {
  std::string across_reads;  // a CR as the last byte of the first read
  while (across_reads.size() + 101 <= 65535 - 2) across_reads += std::string(99, 'x') + "\r\n";
  // The same sums as in LineEnds: 648 lines make 65448 bytes, 87 z's fill up to 65535, and the CR
  // is the last byte of the first read.
  across_reads += std::string(65535 - across_reads.size(), 'z') + "\r\nB\r\n";
  // `back` differs from `bytes` in the cases with a Ctrl-Z, where it and what follows are gone,
  // and in the cut line, which loses 904 x's and keeps its CR LF.
  struct Case {
    const char* name;
    std::string bytes;
    std::string back;
  } cases[] = {
      {"CR LF", "A\r\nB\r\n", "A\r\nB\r\n"},
      {"LF", "A\nB\n", "A\nB\n"},
      {"mixed", "A\r\nB\nC\r\n", "A\r\nB\nC\r\n"},
      {"no final line end", "A\nB", "A\nB"},
      {"blank lines", "\r\n\nA\r\n\r\n", "\r\n\nA\r\n\r\n"},
      {"lone CR is text", "A\rB\n", "A\rB\n"},
      {"Ctrl-Z ends the file", "A\r\nB\x1a\r\n", "A\r\nB"},
      {"Ctrl-Z after the last line end", "A\n\x1a", "A\n"},
      {"CR LF across reads", across_reads, across_reads},
      {"a cut line keeps its CR LF", std::string(5000, 'x') + "\r\nB", std::string(4096, 'x') + "\r\nB"},
      {"the CR is the line's 4096th byte", std::string(4095, 'x') + "\r\nB", std::string(4095, 'x') + "\r\nB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("t.txt", c.bytes);
    platform::KeptFile file(At("t.txt"));
    platform::TextLines text;
    // -1 asks for every line. This is fatal because the lines are used just below.
    ASSERT_TRUE(file.TryReadLines(-1, text));
    EXPECT_EQ(text.lines, platform::ReadTextLines(At("t.txt")));
    // One end for each line, including a last line that had none, so that Rewrite can pair them by
    // index.
    ASSERT_EQ(text.ends.size(), text.lines.size());
    file.Rewrite(text);
    EXPECT_EQ(Get("t.txt"), c.back);
  }
  // As many lines as asked for, each with its own end; a line without an
  // end of its own gets CR LF.
  Put("t.txt", "A\nB\r\nC\n");
  platform::KeptFile file(At("t.txt"));
  platform::TextLines text;
  // C is the third line and is not read, so the rewrite below drops it: the file becomes what was
  // read plus what was added.
  ASSERT_TRUE(file.TryReadLines(2, text));
  EXPECT_EQ(text.ends, (std::vector<platform::LineEnd>{platform::LineEnd::kLf, platform::LineEnd::kCrLf}));
  // Now three lines and two ends; D is the line without an end of its own.
  text.lines.push_back("D");
  file.Rewrite(text);
  EXPECT_EQ(Get("t.txt"), "A\nB\r\nD\r\n");
}

TEST_F(FilesText, AFileThatNeedsMoreThanOneMebibyteReadIsRefused) {
  // No line end at all, and many short lines: both run past the bound.
  Put("endless", std::string((1 << 20) + 1, 'x'));
  std::string lines;
  // 262145 lines of 4 bytes make 1048580, just 4 more than the 1048576 allowed, so the bound is on
  // the bytes read and not on the length of one line.
  for (int i = 0; i < (1 << 20) / 4 + 1; ++i) lines += "ab\r\n";
  Put("lines", lines);
  for (const char* name : {"endless", "lines"}) {
    EXPECT_EQ(FailureCode([&] { platform::ReadTextLines(At(name)); }), platform::code::kOutOfStringSpace) << name;
  }
  // What a reader asks for lies well inside it: the rest is never read.
  EXPECT_EQ(platform::ReadTextLines(At("lines"), 2), (Lines{"ab", "ab"}));
  Put("exactly", std::string((1 << 20) - 2, 'x') + "\r\n");
  // Exactly 1048576 bytes with the CR LF, the most that is read. The bound counts what the file
  // holds, not the 4096 characters kept of the line.
  EXPECT_EQ(platform::ReadTextLines(At("exactly")), Lines{std::string(4096, 'x')});
}

TEST_F(FilesText, MaxLines) {
  Put("t.txt", "A\r\nB\r\nC\r\n");
  EXPECT_EQ(platform::ReadTextLines(At("t.txt"), 2), (Lines{"A", "B"}));
  // 0 is a real limit and gives no lines; a negative count means no limit, and one larger than the
  // file gives what is there.
  EXPECT_EQ(platform::ReadTextLines(At("t.txt"), 0), Lines{});
  EXPECT_EQ(platform::ReadTextLines(At("t.txt"), 9), (Lines{"A", "B", "C"}));
  EXPECT_EQ(platform::ReadTextLines(At("t.txt"), -1), (Lines{"A", "B", "C"}));
}

// A FIFO, a device or a directory under a file's name is never opened: the
// door refuses to read or write it, naming what it is. Opening a FIFO would
// wait for a writer for ever; opening a device can act on it.
TEST_F(FilesTest, OnlyRegularFilesAreReadOrWritten) {
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
  // The target is relative to the link's own directory. The table asks for this link in capitals,
  // so the name is matched first, the link followed next, and the type judged at its end.
  ASSERT_EQ(symlink("fifo", At("link-to-fifo").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", At("zero").c_str()), 0);
  MakeDir("dir");
  const struct {
    const char* name;
    const char* what;  // what the failure calls it
  } cases[] = {{"fifo", "a FIFO"}, {"LINK-TO-FIFO", "a FIFO"}, {"zero", "a device"}, {"dir", "a directory"}};
  // Each way to read a file by its path. For InputFile making the object is enough: the refusal
  // comes before a read is asked for.
  const std::vector<std::function<void(const std::string&)>> reads = {
      [](const std::string& path) { platform::ReadTextLines(path); },
      [](const std::string& path) { platform::InputFile file(path); },
      [](const std::string& path) { platform::ReadRecord(path, 4, 1); },
      [](const std::string& path) { platform::KeptFile(path).ReadLines(); },
  };
  const std::vector<std::function<void(const std::string&)>> writes = {
      [](const std::string& path) { platform::WriteRecord(path, 4, 1, "abcd"); },
      [](const std::string& path) { platform::WriteTextFile(path, {"new"}); },
      [](const std::string& path) { platform::AppendLine(path, "log"); },
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(platform::FileExists(At(c.name)));
    // One index runs through both lists, the reads first and then the writes; past reads.size() it
    // is a write.
    for (size_t i = 0; i < reads.size() + writes.size(); ++i) {
      SCOPED_TRACE(i < reads.size() ? "read " + std::to_string(i) : "write " + std::to_string(i - reads.size()));
      const platform::DoorError failure =
          FailureOf([&] { i < reads.size() ? reads[i](At(c.name)) : writes[i - reads.size()](At(c.name)); });
      EXPECT_EQ(failure.code, platform::code::kPathFileAccessError);
      EXPECT_EQ(failure.reason, std::string(c.what) + ", not a regular file");
    }
  }
  struct stat st {};
  // lstat looks at the name itself and not at what a link leads to, so this shows that no write
  // put a regular file in place of the FIFO or the link.
  ASSERT_EQ(lstat(At("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(At("zero").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Entries(""), (Lines{"dir", "fifo", "link-to-fifo", "zero"}));
}

TEST_F(FilesText, MissingFiles) {
  EXPECT_EQ(FailureCode([&] { platform::ReadTextLines(At("missing")); }), platform::code::kFileNotFound);
  // A missing directory on the way gives the same code as a missing file.
  EXPECT_EQ(FailureCode([&] { platform::ReadTextLines(At("no/such/dir")); }), platform::code::kFileNotFound);
  EXPECT_EQ(FailureCode([&] { platform::FileLength(At("missing")); }), platform::code::kFileNotFound);
  EXPECT_EQ(FailureCode([&] { platform::InputFile file(At("missing")); }), platform::code::kFileNotFound);
}

class FilesWrite : public FilesTest {
 protected:
  static mode_t Umask() {
    // The mask can be read only by setting it, so it is set to something and put back at once.
    mode_t mask = umask(022);
    umask(mask);
    return mask;
  }
};

TEST_F(FilesWrite, NewFileGetsCrLfAndTheUmaskMode) {
  platform::WriteTextFile(At("door.sys"), {"COM1:", "", "JOHN DOE"});
  EXPECT_EQ(Get("door.sys"), "COM1:\r\n\r\nJOHN DOE\r\n");
  EXPECT_EQ(ModeOf("door.sys"), 0666 & ~Umask());
  // No lines make a file of no bytes, not one with a single line end.
  platform::WriteTextFile(At("empty"), {});
  EXPECT_EQ(Get("empty"), "");
}

TEST_F(FilesWrite, RewriteReplacesWholeAndKeepsPermissionBits) {
  // Much longer than the 7 bytes written below, so anything left of the old text would show.
  Put("door.sys", std::string(5000, 'o'));
  // Not the 0644 a new file gets under the common umask of 022, so the mode checked below must
  // come from the old file.
  ASSERT_EQ(chmod(At("door.sys").c_str(), 0640), 0);
  platform::WriteTextFile(At("door.sys"), {"short"});
  EXPECT_EQ(Get("door.sys"), "short\r\n");
  EXPECT_EQ(ModeOf("door.sys"), 0640u);
  EXPECT_EQ(Entries(""), Lines{"door.sys"});  // no temporary left beside it
}

TEST_F(FilesWrite, SymbolicLinkIsFollowedAndStays) {
  MakeDir("node1");
  Put("node1/door.sys", "old\r\n");
  ASSERT_EQ(chmod(At("node1/door.sys").c_str(), 0600), 0);
  ASSERT_EQ(symlink("node1/door.sys", At("link.sys").c_str()), 0);
  ASSERT_EQ(symlink("link.sys", At("chain.sys").c_str()), 0);

  // Asked for in capitals and through two links: chain.sys leads to link.sys and that to
  // node1/door.sys, the one that changes.
  platform::WriteTextFile(At("CHAIN.SYS"), {"new"});
  struct stat st {};
  ASSERT_EQ(lstat(At("chain.sys").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(At("link.sys").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Get("node1/door.sys"), "new\r\n");
  EXPECT_EQ(ModeOf("node1/door.sys"), 0600u);
  // The rewrite leaves nothing extra in the directory of the real file either.
  EXPECT_EQ(Entries("node1"), Lines{"door.sys"});

  // A link to a file not there yet creates the target.
  ASSERT_EQ(symlink("node1/later.sys", At("dangling").c_str()), 0);
  platform::WriteTextFile(At("dangling"), {"made"});
  EXPECT_EQ(Get("node1/later.sys"), "made\r\n");
}

TEST_F(FilesWrite, SizeLimitFailsWithDiskFullAndLeavesOldFile) {
  const std::string old = "OLD LINE\r\nSECOND\r\n";
  Put("door.sys", old);
  const Lines big(2000, std::string(40, 'x'));

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error instead.
  auto* saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered; the hard one stays, so the saved value can be set again. The
  // text is 2000 lines of 42 bytes, 84000 in all, well past 4096.
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int code = FailureCode([&] { platform::WriteTextFile(At("door.sys"), big); });
  // The limit and the handler are put back before anything is checked, so that nothing else the
  // process writes runs into them.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);

  EXPECT_EQ(code, platform::code::kDiskFull);
  EXPECT_EQ(Get("door.sys"), old);
  // The unfinished temporary is removed on failure as well.
  EXPECT_EQ(Entries(""), Lines{"door.sys"});
}

TEST_F(FilesWrite, UnwritableDirectoryFailsAndLeavesOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  MakeDir("ro");
  Put("ro/door.sys", "old\r\n");
  // The file itself stays writable, but no new entry can be made in its directory, so a rewrite
  // through a temporary cannot start.
  ASSERT_EQ(chmod(At("ro").c_str(), 0555), 0);
  EXPECT_EQ(FailureCode([&] { platform::WriteTextFile(At("ro/door.sys"), {"new"}); }),
            platform::code::kPermissionDenied);
  // Writable again before the checks; otherwise TearDown could not delete what is inside.
  ASSERT_EQ(chmod(At("ro").c_str(), 0755), 0);
  EXPECT_EQ(Get("ro/door.sys"), "old\r\n");
  EXPECT_EQ(Entries("ro"), Lines{"door.sys"});
}

// What a writer killed between creating its temporary and the rename
// leaves: a locked temporary while it lives, a stale one after.
TEST_F(FilesWrite, StaleTemporariesAreRemovedAndLiveOnesKept) {
  MakeDir("node1");
  Put("node1/DOOR.SYS", "old\r\n");
  ASSERT_EQ(symlink("node1/DOOR.SYS", At("door.sys").c_str()), 0);
  // A temporary's name is a dot, the file's name, two numbers and .tmp. The names in `others` each
  // miss one part of that: another file, a letter for a number, a single number, no dot in front.
  const Lines stale = {".DOOR.SYS.4242.0.tmp", ".DOOR.SYS.1.17.tmp"};
  for (const std::string& name : stale) Put("node1/" + name, "half");
  // Not a rewrite of this file, or not a temporary's name: left alone.
  const Lines others = {".USERS.SYS.4242.0.tmp", ".DOOR.SYS.x.0.tmp", ".DOOR.SYS.4242.tmp", "DOOR.SYS.1.2.tmp"};
  for (const std::string& name : others) Put("node1/" + name, "other");
  Put("node1/.DOOR.SYS.77.3.tmp", "live");
  int live = open(At("node1/.DOOR.SYS.77.3.tmp").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  // flock belongs to the opened file, not to the process, so this lock also holds against a
  // descriptor opened anew in the same process and can play the part of another writer.
  ASSERT_EQ(flock(live, LOCK_EX), 0);

  platform::RemoveStaleRewrites(At("DOOR.SYS"));  // through the link, ignoring case
  Lines left = Entries("node1");
  Lines expected = others;
  expected.push_back(".DOOR.SYS.77.3.tmp");
  expected.push_back("DOOR.SYS");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  // Closing the one descriptor gives up the lock, so the same temporary now counts as stale and
  // the next call removes it.
  close(live);
  platform::RemoveStaleRewrites(At("node1/DOOR.SYS"));
  left = Entries("node1");
  EXPECT_EQ(std::count(left.begin(), left.end(), ".DOOR.SYS.77.3.tmp"), 0);
}

TEST_F(FilesWrite, AppendCreatesThenGrows) {
  platform::AppendLine(At("error.log"), "first");
  EXPECT_EQ(Get("error.log"), "first\r\n");
  // Empty text still adds its line end, and the capitals lead to the log already there instead of
  // making a second one.
  platform::AppendLine(At("ERROR.LOG"), "");
  platform::AppendLine(At("error.log"), "third");
  EXPECT_EQ(Get("error.log"), "first\r\n\r\nthird\r\n");
  EXPECT_EQ(Entries(""), Lines{"error.log"});
}

TEST_F(FilesWrite, WhyAnAppendWouldFailNamesTheRealReason) {
  Put("plain", "x");
  MakeDir("logs");
  Put("logs/real.log", "");
  ASSERT_EQ(symlink("logs/real.log", At("linked.log").c_str()), 0);  // the door's own: followed
  // An empty `why` means that the append would work.
  struct Case {
    const char* name;
    const char* why;
  } const cases[] = {
      {"logs/error.log", ""},
      {"missing/error.log", "its directory does not exist"},
      {"plain/error.log", "its directory cannot be reached: Not a directory"},
      {"logs", "it is not a regular file"},
      {"linked.log", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::KeptFile(At(c.name)).WhyAppendWouldFail(), c.why) << c.name;
  }
  // Asking must not create the log: logs/error.log was found possible and is still not there.
  EXPECT_EQ(Entries("logs"), Lines{"real.log"});
}

using FilesRecord = FilesTest;

TEST_F(FilesRecord, ReadAndWrittenInPlace) {
  Put("users", "AAAABBBBCCCC");
  // Records count from 1: with a length of 4, record n starts at byte offset (n - 1) * 4, so
  // record 3 is bytes 8 to 11.
  EXPECT_EQ(platform::ReadRecord(At("users"), 4, 1), "AAAA");
  EXPECT_EQ(platform::ReadRecord(At("USERS"), 4, 3), "CCCC");

  platform::WriteRecord(At("users"), 4, 2, "XXXX");
  EXPECT_EQ(Get("users"), "AAAAXXXXCCCC");
  platform::WriteRecord(At("users"), 4, 1, "Z");  // short records are blank-filled
  // Seven characters for a record of four: the rest is cut, so a long value never runs into the
  // record after it.
  platform::WriteRecord(At("users"), 4, 3, "TOOLONG");
  EXPECT_EQ(Get("users"), "Z   XXXXTOOL");
  platform::WriteRecord(At("users"), 4, 4, "DDDD");  // the next record extends the file
  EXPECT_EQ(Get("users"), "Z   XXXXTOOLDDDD");
  EXPECT_EQ(platform::ReadRecord(At("users"), 4, 4), "DDDD");
}

TEST_F(FilesRecord, BadRecordNumbersAndMissingFiles) {
  // Ten bytes hold two whole records and half of a third, and number 3 is refused like one past
  // the end instead of being returned short.
  Put("users", "AAAABBBBCC");
  using platform::code::kBadRecordNumber;
  using platform::code::kFileNotFound;
  struct Case {
    int number, code;
  } reads[] = {{0, kBadRecordNumber}, {-1, kBadRecordNumber}, {3, kBadRecordNumber}, {9, kBadRecordNumber}};
  for (const Case& c : reads) {
    EXPECT_EQ(FailureCode([&] { platform::ReadRecord(At("users"), 4, c.number); }), c.code) << c.number;
  }
  EXPECT_EQ(FailureCode([&] { platform::WriteRecord(At("users"), 4, 0, "XXXX"); }), kBadRecordNumber);
  EXPECT_EQ(Get("users"), "AAAABBBBCC");
  EXPECT_EQ(FailureCode([&] { platform::ReadRecord(At("missing"), 4, 1); }), kFileNotFound);
  // Unlike WriteTextFile and AppendLine, writing a record does not create the file.
  EXPECT_EQ(FailureCode([&] { platform::WriteRecord(At("missing"), 4, 1, "XXXX"); }), kFileNotFound);
  EXPECT_FALSE(platform::FileExists(At("missing")));
}

TEST_F(FilesRecord, InputFileReadsFromOneBasedPositions) {
  Put("screen", "0123456789");
  EXPECT_EQ(platform::FileLength(At("SCREEN")), 10);
  platform::InputFile file(At("SCREEN"));
  EXPECT_EQ(file.Length(), 10);
  EXPECT_EQ(file.Read(1, 4), "0123");
  // Positions 8 to 10 are all that is left, so asking for 256 gives 3 bytes. Position 11, just
  // past the end, gives nothing and is no failure.
  EXPECT_EQ(file.Read(8, 256), "789");
  EXPECT_EQ(file.Read(11, 4), "");
  EXPECT_EQ(file.Read(3, 0), "");
}

// Links another user made are judged as the kernel judges them in shared
// directories, in every directory and at every hop: followed when the
// door's user or the directory's owner made them. Only root can make a
// link another user owns.
TEST_F(FilesTest, KeptFilesFollowOnlyTheLinksOfTrustedOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
  constexpr uid_t kOther = 65534;
  MakeDir("victim");
  Put("victim/secret", "root's own\r\n");
  MakeDir("shared");
  MakeDir("theirs");
  // The one directory that belongs to the other user: there his link has the same owner as its
  // directory and is followed, while the same link in shared is not.
  ASSERT_EQ(chown(At("theirs").c_str(), kOther, kOther), 0);
  auto link = [&](const std::string& target, const std::string& name, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), At(name).c_str()), 0);
    // lchown changes the link itself; chown would follow it and give the target away.
    ASSERT_EQ(lchown(At(name).c_str(), owner, owner), 0);
  };
  link(At("victim/secret"), "shared/ours.sys", 0);
  link(At("victim/secret"), "shared/planted.sys", kOther);
  link(At("victim/secret"), "theirs/own.sys", kOther);
  link(At("victim"), "shared/planted-dir", kOther);
  // Root's own link leading to the other user's: the first hop is allowed and the second refuses
  // the whole path. chain-ok.sys is the same with both hops root's.
  link("planted.sys", "shared/chain.sys", 0);
  link("ours.sys", "shared/chain-ok.sys", 0);
  const struct {
    const char* name;
    bool followed;
  } cases[] = {
      {"shared/ours.sys", true},   {"shared/PLANTED.SYS", false},
      {"theirs/own.sys", true},    {"shared/planted-dir/secret", false},
      {"shared/chain.sys", false}, {"shared/chain-ok.sys", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.followed) {
      platform::KeptFile file(At(c.name));
      EXPECT_EQ(file.ReadLines(), Lines{"root's own"});
      // Path names the file at the end of the links, not the name asked for.
      EXPECT_EQ(file.Path(), At("victim/secret"));
      continue;
    }
    platform::DoorError refused{};
    try {
      platform::KeptFile file(At(c.name));
      // Reached when making the KeptFile did not throw; the refusal is expected there, before any
      // read.
      ADD_FAILURE() << "followed";
    } catch (const platform::DoorError& error) {
      refused = error;
    }
    EXPECT_EQ(refused.code, platform::code::kPathFileAccessError);
    EXPECT_EQ(refused.reason, "a link another user owns") << refused.subject;
    EXPECT_EQ(FailureCode([&] { platform::WriteTextFile(At(c.name), {"taken"}); }),
              platform::code::kPathFileAccessError);
    EXPECT_EQ(FailureCode([&] { platform::AppendLine(At(c.name), "taken"); }), platform::code::kPathFileAccessError);
    EXPECT_EQ(FailureCode([&] { platform::WriteRecord(At(c.name), 4, 1, "take"); }),
              platform::code::kPathFileAccessError);
  }
  // None of the refused writes above reached the file behind the links.
  EXPECT_EQ(Get("victim/secret"), "root's own\r\n");
}

// What can happen to a drop file between the read and the write-back: the
// write goes only to the file that was read, and anything else at the name
// (the next caller's file, a link, nothing) is left as it is.
TEST_F(FilesTest, AKeptFileIsWrittenOnlyWhileItIsTheFileRead) {
  MakeDir("elsewhere");
  Put("elsewhere/victim", "VICT");
  const struct {
    const char* what;
    // Run between the read and the write, in the place of whatever else may touch the file
    // meanwhile.
    std::function<void()> change;
    std::string reason;  // of the failure; empty: written
  } cases[] = {
      {"nothing", [] {}, ""},
      {"rewritten in place", [&] { Put("door.sys", "NEXT"); }, ""},
      {"replaced",
       [&] {
         Put("next", "NEXT");
         ASSERT_EQ(rename(At("next").c_str(), At("door.sys").c_str()), 0);
       },
       "replaced since it was read"},
      {"removed", [&] { ASSERT_EQ(unlink(At("door.sys").c_str()), 0); }, "removed since it was read"},
      {"a link now",
       [&] {
         ASSERT_EQ(unlink(At("door.sys").c_str()), 0);
         ASSERT_EQ(symlink(At("elsewhere/victim").c_str(), At("door.sys").c_str()), 0);
       },
       "replaced since it was read"},
      {"a directory now",
       [&] {
         ASSERT_EQ(unlink(At("door.sys").c_str()), 0);
         MakeDir("door.sys");
       },
       "replaced since it was read"},
  };
  using Write = std::function<void(platform::KeptFile&)>;
  // The three calls that must notice a change. "check" writes nothing, so its expected result
  // differs below.
  const std::pair<const char*, Write> writes[] = {
      {"rewrite", [](platform::KeptFile& f) { f.Rewrite({"OURS"}); }},
      {"record", [](platform::KeptFile& f) { f.WriteRecord(4, 1, "OURS"); }},
      {"check", [](platform::KeptFile& f) { f.CheckStillTheFileRead(); }},
  };
  for (const auto& [how, write] : writes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(how) + ", " + c.what);
      Put("door.sys", "READ");
      platform::KeptFile file(At("DOOR.SYS"));
      // The read settles which file this KeptFile may write; what `change` does next is measured
      // against it.
      ASSERT_EQ(file.ReadRecord(4, 1), "READ");
      c.change();
      struct stat before {};
      const bool there = lstat(At("door.sys").c_str(), &before) == 0;
      // Contents are taken for a regular file only: through a link, Get would return the victim's
      // text and not what is at the name.
      const std::string at_name = there && S_ISREG(before.st_mode) ? Get("door.sys") : "";
      platform::DoorError failure{};
      try {
        write(file);
      } catch (const platform::DoorError& error) {
        failure = error;
      }
      struct stat after {};
      const bool still_there = lstat(At("door.sys").c_str(), &after) == 0;
      if (c.reason.empty()) {
        EXPECT_EQ(failure.code, 0);
        // A check leaves what was there, READ or NEXT after the change in place; the two writes
        // put OURS over either.
        const std::string expected = std::string(how) == "check" ? at_name : std::string("OURS");
        // Four bytes are compared because the rewrite adds CR LF to its line and the record does
        // not.
        EXPECT_EQ(Get("door.sys").substr(0, 4), expected);
      } else {
        EXPECT_EQ(failure.code, platform::code::kPathFileAccessError);
        // Named as asked for, and where it was found.
        EXPECT_EQ(failure.subject, At("DOOR.SYS") + " (found as door.sys)");
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(still_there, there);
        // The same inode before and after: what was put at the name is still that very entry, not
        // a copy renamed over it.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(S_ISREG(after.st_mode) ? Get("door.sys") : "", at_name);
      }
      EXPECT_EQ(Get("elsewhere/victim"), "VICT");
      Lines left = Entries("");
      // A temporary's name begins with a dot, so none may be left, whether the write went through
      // or was refused.
      EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n[0] == '.'; }), 0);
      // The name must be free before the next case: Put would write through a link left there into
      // the victim, and could not open a directory at all.
      if (!there) continue;
      if (S_ISDIR(before.st_mode)) {
        ASSERT_EQ(rmdir(At("door.sys").c_str()), 0);
      } else {
        ASSERT_EQ(unlink(At("door.sys").c_str()), 0);
      }
    }
  }
}

// The directory is held, not looked up again: a node directory renamed
// during the session (and a new one made under its name) still gets its
// own file back.
TEST_F(FilesTest, AKeptFileStaysInTheDirectoryItWasFoundIn) {
  MakeDir("node1");
  Put("node1/door.sys", "old\r\n");
  platform::KeptFile file(At("node1/DOOR.SYS"));
  EXPECT_EQ(file.ReadLines(), Lines{"old"});
  ASSERT_EQ(rename(At("node1").c_str(), At("node1.was").c_str()), 0);
  MakeDir("node1");
  Put("node1/door.sys", "new caller\r\n");
  // Goes to the renamed directory. Looked up again by its path, it would have overwritten the new
  // caller's file.
  file.Rewrite({"written"});
  EXPECT_EQ(Get("node1.was/door.sys"), "written\r\n");
  EXPECT_EQ(Get("node1/door.sys"), "new caller\r\n");
  // A later write-back checks the file it wrote last.
  file.Rewrite({"again"});
  // The first rewrite put a new file at the name. Had the KeptFile gone on comparing with the one
  // it read, this second rewrite would be refused as replaced.
  EXPECT_EQ(Get("node1.was/door.sys"), "again\r\n");
}

// The log is made where its name was found; a link put at the name later is
// never followed, whoever made it.
TEST_F(FilesTest, AnAppendNeverFollowsALinkPutAtTheName) {
  Put("victim", "VICT");
  platform::KeptFile log(At("HINGWK.ERR"));
  // Makes the log, as nothing was at the name when the KeptFile was made.
  log.Append("first");
  ASSERT_EQ(unlink(At("HINGWK.ERR").c_str()), 0);
  ASSERT_EQ(symlink(At("victim").c_str(), At("HINGWK.ERR").c_str()), 0);
  // A link found when the KeptFile is made may be followed, as linked.log is above; one that
  // appears afterwards makes the append fail and leaves its target alone.
  EXPECT_EQ(FailureCode([&] { log.Append("second"); }), platform::code::kPathFileAccessError);
  EXPECT_EQ(Get("victim"), "VICT");
}

}  // namespace
