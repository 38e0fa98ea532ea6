// The man page's tables of failure codes and error sites against what the
// code can write, read from their definitions, so the two never drift: a
// code or site added, renumbered or renamed fails here until the page says
// so too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "framework/ending/failure_messages.h"
#include "platform/failure.h"

namespace {

std::string Source(const std::string& relative) {
  std::ifstream in(std::string(HINGEWORK_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The numbers of `constexpr int16_t kName = N;` in a text.
std::set<int> Constants(const std::string& text) {
  std::set<int> numbers;
  const std::regex constant(R"(constexpr int16_t k\w+ = (-?\d+);)");
  for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it) {
    numbers.insert(std::stoi((*it)[1]));
  }
  return numbers;
}

// The part of the man page under a subsection, up to the next one.
std::string Subsection(const std::string& page, const std::string& title) {
  const size_t start = page.find(".Ss " + title + "\n");
  if (start == std::string::npos) return {};
  const size_t end = page.find("\n.S", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(FailureTables, TheManPageListsEveryCodeWithItsMessage) {
  const std::string failure_h = Source("platform/failure.h");
  const size_t begin = failure_h.find("namespace code {");
  ASSERT_NE(begin, std::string::npos);
  const std::set<int> codes = Constants(failure_h.substr(begin, failure_h.find("}  // namespace code") - begin));
  ASSERT_FALSE(codes.empty());

  std::map<int, std::string> listed;
  const std::string table = Subsection(Source("man/zentharo.1"), "Failure codes");
  const std::regex row(R"(\n\.It (\d+) Dq ([^\n]+))");
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
    listed[std::stoi((*it)[1])] = (*it)[2];
  }
  std::set<int> listed_codes;
  for (const auto& [code, message] : listed) listed_codes.insert(code);
  EXPECT_EQ(listed_codes, codes);
  for (const auto& [code, message] : listed) {
    EXPECT_EQ(message, hingework::FailureMessage(code)) << code;
  }
  EXPECT_NE(table.find(".It other Dq Undefined error"), std::string::npos);

  // Every errno becomes one of them.
  for (int err = 0; err < 4096; ++err) {
    EXPECT_EQ(codes.count(platform::CodeFromErrno(err)), 1u) << "errno " << err;
  }
}

TEST(FailureTables, TheManPageListsEverySite) {
  const std::set<int> sites = Constants(Source("framework/state/error_sites.h"));
  ASSERT_FALSE(sites.empty());
  std::set<int> listed;
  const std::string table = Subsection(Source("man/zentharo.1"), "Error sites");
  const std::regex row(R"(\n\.It (\d+) Ta )");
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
    listed.insert(std::stoi((*it)[1]));
  }
  for (int site : sites) EXPECT_EQ(listed.count(site), 1u) << "site " << site << " is not in the man page";
  for (int site : listed) EXPECT_EQ(sites.count(site), 1u) << "the man page lists site " << site << ", which is none";
}

// Codes and sites are written by name; a number written in place of one
// would be a code or a site the tables do not know.
TEST(FailureTables, TheDoorWritesCodesAndSitesOnlyByTheirNames) {
  const std::set<int> sites = Constants(Source("framework/state/error_sites.h"));
  const std::regex code_number(
      R"(\b(Fail|ReportError|DropFileUnusable|TellFailure)\(\s*(-?\d+)|EndForFailure\([^,]+,\s*(-?\d+))");
  const std::regex site_number(R"(ErrorSite \w+\((-?\d+)\))");
  int files = 0;
  for (const char* tree : {"app", "framework", "platform"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(HINGEWORK_SOURCE_DIR) + "/" + tree)) {
      const std::string path = entry.path().string();
      if (!entry.is_regular_file() || !(path.ends_with(".cpp") || path.ends_with(".h"))) continue;
      ++files;
      const std::string text = Source(std::filesystem::relative(path, HINGEWORK_SOURCE_DIR).string());
      std::smatch found;
      EXPECT_FALSE(std::regex_search(text, found, code_number)) << path << ": " << found.str();
      for (std::sregex_iterator it(text.begin(), text.end(), site_number), end; it != end; ++it) {
        EXPECT_EQ(sites.count(std::stoi((*it)[1])), 1u) << path << ": " << it->str();
      }
    }
  }
  EXPECT_GT(files, 50);
}

}  // namespace
