#include <gtest/gtest.h>

#include <regex>

#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::InstanceSession;
using testing::RunTiloma;

// The line with its tooltip (the status item's business) taken out, and the tooltip.
std::pair<std::string, std::string> SplitToolTip(const std::string& line) {
  static const std::regex tooltip(R"re(,"tooltip":"((?:[^"\\]|\\.)*)")re");
  std::smatch match;
  if (!std::regex_search(line, match, tooltip))
    return {line, "(none)"};
  return {match.prefix().str() + match.suffix().str(), match[1].str()};
}

TEST(JsonOutput, TerminalModePrintsOneObjectPerTitle) {
  InstanceSession session;
  session.WriteScripts({{"one", "A:", "echo 1"}});
  ChildProgram tiloma({TILOMA_BINARY, "--terminal", "--json"}, session.Environment());
  auto [starting, tooltip] = SplitToolTip(tiloma.ReadLine(20s).value_or(""));
  EXPECT_EQ(starting, "{\"text\":\"Starting...\",\"class\":\"ok\"}");
  EXPECT_EQ(tooltip.rfind("one", 0), 0u);
  std::string first = tiloma.ReadLine(20s).value_or("");
  EXPECT_EQ(first.rfind("{\"text\":\"A:", 0), 0u) << first;
  EXPECT_NE(first.find("\"class\":\"ok\""), std::string::npos) << first;
  EXPECT_EQ(first.back(), '}');
  tiloma.Signal(SIGTERM);
  EXPECT_TRUE(tiloma.Wait(10s).has_value());
}

TEST(JsonOutput, ClassAndPercentageFollowTheRunAndEveryTitleIsValidJson) {
  struct Case {
    std::string command;
    int64_t timeout_sec;
    std::string line;
    int status = 0;  // --once says when the run failed or timed out
  };
  const Case cases[] = {
      {"echo 42", 5, "{\"text\":\"42\",\"class\":\"ok\",\"percentage\":42}"},
      {"echo 100.0", 5, "{\"text\":\"100.0\",\"class\":\"ok\",\"percentage\":100}"},
      {"echo 142", 5, "{\"text\":\"142\",\"class\":\"ok\"}"},
      {"echo oops; exit 3", 5, "{\"text\":\"[Err 3] oops\",\"class\":\"error\"}", 1},
      {"sleep 10", 1, "{\"text\":\"[Timeout] Timed out after 1s\",\"class\":\"timeout\"}", 1},
      {"printf '%s' 'say \"hi\" C:\\dir \xF0\x9F\x94\x8B'", 5,
       "{\"text\":\"say \\\"hi\\\" C:\\\\dir \xF0\x9F\x94\x8B\","
       "\"class\":\"ok\"}"},
      {"printf 'a\\tb\\033[1mc'", 5, "{\"text\":\"a\\tb\\u001b[1mc\",\"class\":\"ok\"}"},
  };
  for (const Case& c : cases) {
    InstanceSession session;
    std::string text = testing::SettingsText({{"case", "", c.command}});
    text.replace(text.find("TimeoutSec = 5"), 14, "TimeoutSec = " + std::to_string(c.timeout_sec));
    text.replace(text.find("CleanOutput = 1"), 15, "CleanOutput = 0");
    testing::WriteFile(testing::SettingsPathIn(session.dir), text);
    testing::Finished once = RunTiloma(session, {"--once", "--json"});
    EXPECT_EQ(once.Status, c.status) << c.command;
    auto [line, tooltip] = SplitToolTip(once.Output);
    EXPECT_EQ(line, c.line + "\n") << c.command;
    EXPECT_EQ(tooltip.rfind("case", 0), 0u) << c.command;
  }
}

}  // namespace
}  // namespace tiloma
