#include <gtest/gtest.h>

#include <string>

#include "app/run_worker.h"
#include "build_config.h"
#include "support/exec_test_support.h"

namespace tiloma {
namespace {

using exec_test::InlineScript;
using exec_test::WorkerHarness;

ScriptEntry PluginScript(std::string command) {
  ScriptEntry script = InlineScript(std::move(command));
  script.PluginOutput = 1;
  script.CleanOutput = 1;
  script.EmptyText = "--";
  return script;
}

class PluginRunTest : public ::testing::Test {
 protected:
  WorkerHarness harness;
};

TEST_F(PluginRunTest, PluginRunKeepsItsLinesApartForTitleAndMenu) {
  const RunResult result = harness.Run(
      PluginScript("printf '  one  \\ntwo\\033[1m!\\n---\\nItem | href=http://x\\n--Sub\\n'"));
  EXPECT_TRUE(result.IsPlugin);
  EXPECT_EQ(result.ErrorFlag, 0);
  EXPECT_EQ(result.Output, "one");  // the first title line, cleaned: never "one | two"
  EXPECT_EQ(result.Plugin.TitleLines, (std::vector<std::string>{"one", "two!"}));
  ASSERT_EQ(result.Plugin.Items.size(), 2u);
  EXPECT_EQ(result.Plugin.Items[0].Href, "http://x");
  EXPECT_EQ(result.Plugin.Items[1].Level, 1);
}

TEST_F(PluginRunTest, ThePlainScriptStillJoinsItsLines) {
  ScriptEntry script = InlineScript("printf 'a\\n---\\nb\\n'");
  const RunResult result = harness.Run(script);
  EXPECT_FALSE(result.IsPlugin);
  EXPECT_EQ(result.Output, "a | --- | b");
  EXPECT_TRUE(result.Plugin.Items.empty());
}

TEST_F(PluginRunTest, FailedOrSilentRunsShowNoMenu) {
  struct Case {
    const char* what;
    std::string command;
    std::string output;
    int64_t error_flag;
  };
  const Case cases[] = {
      {"failed with output: the title line, no items", "printf 'down\\n---\\nx\\n'; exit 3", "down",
       1},
      {"failed with an error line", "printf 'up\\n---\\nx\\n'; echo boom >&2; exit 2", "boom", 1},
      {"menu but no title line", "printf -- '---\\nx\\n'", "--", 0},
      {"nothing at all", "true", "--", 0},
  };
  for (const Case& c : cases) {
    const RunResult result = harness.Run(PluginScript(c.command));
    EXPECT_EQ(result.Output, c.output) << c.what;
    EXPECT_EQ(result.ErrorFlag, c.error_flag) << c.what;
    if (c.error_flag != 0) {
      EXPECT_TRUE(result.Plugin.Items.empty()) << c.what;
    }
  }
  const RunResult timed_out = harness.Run([] {
    ScriptEntry script = PluginScript("printf 'T\\n---\\nx\\n'; sleep 30");
    script.TimeoutSec = 1;
    return script;
  }());
  EXPECT_EQ(timed_out.TimedOut, 1);
  EXPECT_TRUE(timed_out.Plugin.Items.empty());
  EXPECT_TRUE(timed_out.Plugin.TitleLines.empty());
}

TEST_F(PluginRunTest, AMenuBeyondTheUsualOutputLimitIsKeptUpToItsItemLimit) {
  // 600 lines of 200 bytes: far past the 64 KiB a title keeps, within what a menu may use.
  const RunResult result = harness.Run(PluginScript(
      "echo T; echo ---; i=0; while [ $i -lt 600 ]; do printf 'item %03d %0190d\\n' $i 0; "
      "i=$((i+1)); done"));
  ASSERT_EQ(result.Plugin.Items.size(), kMaxPluginItems);
  EXPECT_EQ(result.Plugin.Items.back().Text.substr(0, 8), "item 499");
}

TEST_F(PluginRunTest, ScriptsSeeTheAppearanceAndTheVersion) {
  const RunResult result =
      harness.Run(InlineScript("echo \"$XBARDarkMode/$TILOMA_DARK_MODE/$TILOMA_VERSION\""));
  EXPECT_EQ(result.Output, std::string("false/false/") + build::kVersion);
}

}  // namespace
}  // namespace tiloma
