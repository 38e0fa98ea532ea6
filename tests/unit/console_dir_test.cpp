// Where the attach command looks for consoles: every directory a door of
// its user may have taken, each once, and no directory that fails the
// checks; root looks in every user's. And doors that meet a name someone
// else took all go to the same directory beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/console_dir.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace platform;

class ConsoleDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    places.runtime_dir = root.path() + "/xdg";
    places.run_dir = root.path() + "/run";
    places.user_runtime_base = root.path() + "/user";
    for (const std::string& dir : {places.runtime_dir, places.run_dir, places.user_runtime_base}) {
      std::filesystem::create_directory(dir);
    }
    chmod(places.run_dir.c_str(), 01777);
  }
  // A directory as a door would have made it.
  std::string Make(const std::string& path, mode_t mode = 0700, uid_t owner = geteuid()) {
    std::filesystem::create_directories(path);
    chmod(path.c_str(), mode);
    if (owner != geteuid()) {
      EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    }
    return path;
  }
  std::set<std::string> Found(uint32_t uid, bool all_users) {
    std::set<std::string> paths;
    for (const ConsoleDir& dir : FindConsoleDirs(places, uid, all_users)) {
      EXPECT_TRUE(paths.insert(dir.path()).second) << dir.path() << " twice";
    }
    return paths;
  }

  fake::TempDir root;
  ConsolePlaces places;
  const std::string me = std::to_string(geteuid());
};

TEST_F(ConsoleDirs, EveryPlaceOfThisUsersDoorsIsLookedInOnce) {
  const std::string xdg = Make(places.runtime_dir + "/hingework");
  const std::string login = Make(places.user_runtime_base + "/" + me + "/hingework");
  const std::string service = Make(places.run_dir + "/" + me);
  const std::string spare = Make(places.run_dir + "/" + me + ".a1B2c3");
  Make(places.run_dir + "/" + me + ".open", 0755);  // not 0700
  Make(places.run_dir + "/x" + me);                 // no user's name
  std::filesystem::create_directory_symlink(service, places.run_dir + "/" + me + ".link");
  EXPECT_EQ(Found(geteuid(), false), (std::set<std::string>{xdg, login, service, spare}));

  // The login session's runtime directory is the one in XDG_RUNTIME_DIR.
  places.runtime_dir = places.user_runtime_base + "/" + me;
  EXPECT_EQ(Found(geteuid(), false), (std::set<std::string>{login, service, spare}));
}

TEST_F(ConsoleDirs, RootLooksInEveryUsersAndOnlyWhereTheOwnerIsThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make other users' directories";
  const std::string theirs = Make(places.run_dir + "/1000", 0700, 1000);
  const std::string their_login = Make(places.user_runtime_base + "/1000/hingework", 0700, 1000);
  Make(places.run_dir + "/1001", 0700, 1000);  // another user's at 1001's name
  const std::string mine = Make(places.run_dir + "/0");
  EXPECT_EQ(Found(0, true), (std::set<std::string>{theirs, their_login, mine}));
  EXPECT_EQ(Found(1000, false), (std::set<std::string>{theirs, their_login}));
}

TEST_F(ConsoleDirs, DoorsBesideATakenNameShareOneDirectoryOfTheirOwn) {
  places.runtime_dir.clear();
  std::filesystem::create_directory_symlink(root.path(), places.run_dir + "/" + me);
  std::vector<std::string> taken;
  for (int door = 0; door < 3; ++door) {
    std::vector<ConsoleTrouble> troubles;
    const ConsoleDir dir = TakeConsoleDir(places, geteuid(), troubles);
    ASSERT_TRUE(dir.valid());
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_NE(troubles[0].why.find("instead"), std::string::npos) << troubles[0].why;
    taken.push_back(dir.path());
  }
  EXPECT_EQ(taken[0].substr(0, places.run_dir.size() + me.size() + 2), places.run_dir + "/" + me + ".");
  EXPECT_EQ(taken[1], taken[0]);
  EXPECT_EQ(taken[2], taken[0]);
  EXPECT_EQ(Found(geteuid(), false), (std::set<std::string>{taken[0]}));
}

}  // namespace
