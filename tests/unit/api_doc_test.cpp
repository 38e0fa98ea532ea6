// docs/api.md lists every public call: each function a public header
// declares appears there as a call, Name(.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string Text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The functions a header declares: a line that begins with a return type
// and then a name in capitals and its parenthesis (comments left out).
std::set<std::string> Declared(const std::string& header) {
  static const std::regex declaration(
      R"(^\s*(?:\[\[noreturn\]\]\s+)?(?:const\s+)?[A-Za-z_][\w:<>, ]*[\s&*]+([A-Z]\w*)\()");
  std::set<std::string> names;
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find("//"));
    std::smatch match;
    if (std::regex_search(line, match, declaration) && line.find("return ") == std::string::npos) {
      names.insert(match[1]);
    }
  }
  return names;
}

TEST(ApiDoc, EveryPublicFunctionIsListed) {
  const std::filesystem::path source = HINGEWORK_SOURCE_DIR;
  const std::string api = Text(source / "docs" / "api.md");
  ASSERT_FALSE(api.empty());
  int functions = 0;
  for (const auto& entry : std::filesystem::directory_iterator(source / "include" / "hingework")) {
    const std::string header = entry.path().filename().string();
    for (const std::string& name : Declared(Text(entry.path()))) {
      ++functions;
      EXPECT_TRUE(std::regex_search(api, std::regex("\\b" + name + "\\(")))
          << name << " (" << header << ") is not in docs/api.md";
    }
  }
  // The scan itself still finds the calls: Write, Caller, RunDoor at least.
  EXPECT_GE(functions, 20);
}

TEST(ApiDoc, TheScanFindsDeclarationsOnly) {
  const std::set<std::string> names = Declared(
      "// Write(x) in a comment\n"
      "void Write(std::string_view text, const WriteOptions& options = {});\n"
      "[[noreturn]] void ReturnToBbs(bool goodbye = true);\n"
      "std::optional<std::string> OptionValue(std::string_view name);\n"
      "  const Cell& At(int row, int col) const;\n"
      "  return ShowFile(name, ShowOptions{.pause = pause});\n"
      "struct CallerView {\n");
  EXPECT_EQ(names, (std::set<std::string>{"At", "OptionValue", "ReturnToBbs", "Write"}));
}

}  // namespace
