/*
 * Checks the JSON lines that --json prints, both from a running --terminal instance and from
 * single --once runs. Most tests are tables: each case writes its own settings around one shell
 * command, runs the program and compares the whole line. SplitToolTip first takes the tooltip out,
 * so that the rest can be compared exactly and the tooltip on its own. Settings are made by
 * editing the text that SettingsText returns, so these tests depend on its exact wording.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  // The comma before the key is part of the match, so cutting it out leaves a well-formed object.
  // The group steps over backslash pairs, so a tooltip such as a \" b does not end at its inner
  // quote.
  static const std::regex tooltip(R"re(,"tooltip":"((?:[^"\\]|\\.)*)")re");
  std::smatch match;
  // Without a tooltip the line comes back whole, and "(none)" makes the callers' tooltip checks
  // fail visibly.
  if (!std::regex_search(line, match, tooltip))
    return {line, "(none)"};
  // The tooltip is returned as it stands in the JSON, with its escapes still in place.
  return {match.prefix().str() + match.suffix().str(), match[1].str()};
}

TEST(JsonOutput, TerminalModePrintsOneObjectPerTitle) {
  InstanceSession session;
  session.WriteScripts({{"one", "A:", "echo 1"}});
  ChildProgram tiloma({TILOMA_BINARY, "--terminal", "--json"}, session.Environment());
  auto [starting, tooltip] = SplitToolTip(tiloma.ReadLine(20s).value_or(""));
  EXPECT_EQ(starting, "{\"text\":\"Starting...\",\"class\":\"ok\"}");
  // rfind with position 0 can match only at the start, so this is a prefix test.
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
  // The percentage appears for a plain number up to 100: 42 gives 42 and 100.0 gives 100, while
  // 142 keeps its text but gets no percentage. The later rows cover failure, timeout and the
  // characters JSON must escape.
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
    // The lengths 14 and 15 are those of the searched texts. If SettingsText stopped writing
    // either one, find would return npos and replace would throw std::out_of_range.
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

TEST(JsonOutput, PluginTitlesAsRealPluginsPrintThem) {
  struct Case {
    std::string command;
    std::string text;
  };
  const std::string sixty_chars(60, 'x');
  // Only a last part that reads as parameters is cut off: 'CPU | RAM | color=red' keeps its first
  // bar, and 'a|b' stays whole. length=4 keeps four characters and adds the dots, giving
  // "long...".
  const Case cases[] = {
      {"echo 'CPU|color=red'", "CPU"},
      {"echo 'CPU |color=red size=12'", "CPU"},
      {"echo 'CPU| color=red'", "CPU"},
      {"echo 'CPU | RAM | color=red'", "CPU | RAM"},
      {"echo 'a|b'", "a|b"},
      {"printf 'name     12 | font=Menlo\\n'", "name     12"},
      {"echo '| image=iVBORw0KGgo='", "--"},  // icon only: the empty text
      {"printf '\\033[31mred\\033[0m ok\\n'", "red ok"},
      {"echo ':rocket: :hash:'", "\U0001F680 #\uFE0F\u20E3"},
      {"echo 'DISK\\\\n16% | size=7'", "DISK 16%"},
      {"echo 'long text | length=4'", "long..."},
      {"echo '" + sixty_chars + "'", sixty_chars},
      {"echo 'First'; echo 'Second'; echo ---; echo item", "First"},
  };
  for (const Case& c : cases) {
    InstanceSession session;
    std::string text = testing::SettingsText({{"case", "", c.command}});
    // Puts the PluginOutput line right after ShowErrBadge, so it lands in the same script's group.
    text.replace(text.find("ShowErrBadge = 1"), 16, "ShowErrBadge = 1\nPluginOutput = 1");
    testing::WriteFile(testing::SettingsPathIn(session.dir), text);
    testing::Finished once = RunTiloma(session, {"--once", "--json"});
    EXPECT_EQ(once.Status, 0) << c.command;
    auto [line, tooltip] = SplitToolTip(once.Output);
    // The expected text goes into the JSON unescaped, so a new case must not use a quote, a
    // backslash or a control character in it.
    EXPECT_EQ(line, "{\"text\":\"" + c.text + "\",\"class\":\"ok\"}\n") << c.command;
  }
}

TEST(JsonOutput, APluginTitlesToolTipIsTheBlocksTooltipAndItsImageAddsNothing) {
  struct Case {
    std::string command;
    std::string tooltip;
  };
  // A block without a usable tooltip falls back to the script's name, "case".
  const Case cases[] = {
      {"echo \"Disk | tooltip='80% used' image=iVBORw0KGgo=\"", "80% used"},
      {"echo 'Disk | templateImage=@@@'", "case"},  // refused: nothing to say in a bar
      {"echo 'Disk | tooltip=\"  \"'", "case"},     // blank: the script's name
  };
  for (const Case& c : cases) {
    InstanceSession session;
    std::string text = testing::SettingsText({{"case", "", c.command}});
    text.replace(text.find("ShowErrBadge = 1"), 16, "ShowErrBadge = 1\nPluginOutput = 1");
    testing::WriteFile(testing::SettingsPathIn(session.dir), text);
    testing::Finished once = RunTiloma(session, {"--once", "--json"});
    EXPECT_EQ(once.Status, 0) << c.command;
    auto [line, tooltip] = SplitToolTip(once.Output);
    EXPECT_EQ(line, "{\"text\":\"Disk\",\"class\":\"ok\"}\n") << c.command;
    // Compared whole, not by prefix as in the other tests, so anything added after the block's
    // tooltip fails here.
    EXPECT_EQ(tooltip, c.tooltip) << c.command;
    EXPECT_EQ(once.Errors.find("title image"), std::string::npos) << once.Errors;
  }
}

TEST(JsonOutput, AnAddedPluginsTitleIsNotCutAt45Characters) {
  InstanceSession session;
  const std::string path = session.dir / "long.1m.sh";
  // 55 characters long, so a cut at 45 would lose the end of it.
  const std::string title = "Build 1234 passed on main, 17 tests, 3 warnings, 2m 10s";
  testing::WriteFile(path, "#!/bin/sh\necho '" + title + " | color=green'\n");
  ::chmod(path.c_str(), 0755);
  // One call both adds the plugin and runs it, with no settings written beforehand, so the title
  // is shown under the limits that adding a plugin sets.
  testing::Finished once = RunTiloma(session, {"--add-plugin", path, "--once", "--json"});
  EXPECT_EQ(once.Status, 0) << once.Errors;
  auto [line, tooltip] = SplitToolTip(once.Output);
  EXPECT_EQ(line, "{\"text\":\"" + title + "\",\"class\":\"ok\"}\n");
}

}  // namespace
}  // namespace tiloma
