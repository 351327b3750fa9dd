/*
 * Runs small shell scripts through the worker harness and checks what a run reports: title text,
 * title lines, menu items, error flag and the environment the script saw. The parameterized tests
 * run once on a thread and once on the loop, because the harness is built from the test parameter.
 * PluginScript turns a command into a plugin entry; tests that need a real file write one into the
 * harness folder, make it executable and pass its quoted path as the command. The last test starts
 * no process and checks which commands count as the path of a single file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run_worker.h"
#include "build_config.h"
#include "exec/script_environment.h"
#include "exec/worker.h"
#include "settings/plugin_script.h"
#include "support/exec_test_support.h"

namespace tiloma {
namespace {

using exec_test::InlineScript;
using exec_test::WorkerHarness;

// EmptyText shows up as the output when a run yields no title line, so "--" must stay different
// from the titles the scripts here print. The tests compare against it literally.
ScriptEntry PluginScript(std::string command) {
  ScriptEntry script = InlineScript(std::move(command));
  script.PluginOutput = 1;
  script.CleanOutput = 1;
  script.EmptyText = "--";
  return script;
}

// A plugin's run is the same on a worker thread and on the main loop.
class PluginRunTest : public ::testing::TestWithParam<exec_test::RunKind> {
 protected:
  // The framework builds a new fixture for each test, so no test sees the folder or the runs of
  // another.
  WorkerHarness harness{GetParam()};
};

TEST_P(PluginRunTest, PluginRunKeepsItsLinesApartForTitleAndMenu) {
  // The shell's printf turns \033 into the escape byte. Trimming gives "one", dropping the colour
  // sequence gives "two!", and the leading "--" of the last line puts "Sub" one level down.
  const RunResult result = harness.Run(
      PluginScript("printf '  one  \\ntwo\\033[1m!\\n---\\nItem | href=http://x\\n--Sub\\n'"));
  EXPECT_TRUE(result.IsPlugin);
  EXPECT_EQ(result.ErrorFlag, 0);
  EXPECT_EQ(result.Output, "one");  // the first title line, cleaned: never "one | two"
  EXPECT_EQ(result.Plugin.TitleLines, (std::vector<std::string>{"one", "two!"}));
  // The two title lines and a separator come first in the menu.
  ASSERT_EQ(result.Plugin.Items.size(), 5u);
  // The indexes are 0 "one", 1 "two!", 2 the separator, 3 "Item" and 4 "Sub"; the size is asserted
  // first so that a short list stops the test instead of being read past its end.
  EXPECT_EQ(result.Plugin.Items[1].Text, "two!");
  EXPECT_EQ(result.Plugin.Items[3].Href, "http://x");
  EXPECT_EQ(result.Plugin.Items[4].Level, 1);
}

TEST_P(PluginRunTest, ThePlainScriptStillJoinsItsLines) {
  ScriptEntry script = InlineScript("printf 'a\\n---\\nb\\n'");
  const RunResult result = harness.Run(script);
  EXPECT_FALSE(result.IsPlugin);
  // Without PluginOutput the "---" is a line like the others, so three lines are joined by two " |
  // ".
  EXPECT_EQ(result.Output, "a | --- | b");
  EXPECT_TRUE(result.Plugin.Items.empty());
}

TEST_P(PluginRunTest, FailedOrSilentRunsShowNoMenu) {
  struct Case {
    const char* what;
    std::string command;
    std::string output;
    int64_t error_flag;
  };
  // A failed run shows its error line if it wrote one, so "boom" wins over "up"; without one the
  // title line "down" stays. Exit codes 3 and 2 both become error flag 1. The "printf --" is
  // needed because a format that starts with dashes would be read as an option.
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
    // A run that exits with 0 may carry items even when it has no title line, so the empty menu is
    // demanded of the failed cases only.
    if (c.error_flag != 0) {
      EXPECT_TRUE(result.Plugin.Items.empty()) << c.what;
    }
  }
  // The title and item are printed at once and sleep 30 then holds the script past its limit of 1
  // second. What was printed before the limit must not come back as a title or a menu.
  const RunResult timed_out = harness.Run([] {
    ScriptEntry script = PluginScript("printf 'T\\n---\\nx\\n'; sleep 30");
    script.TimeoutSec = 1;
    return script;
  }());
  EXPECT_EQ(timed_out.TimedOut, 1);
  EXPECT_TRUE(timed_out.Plugin.Items.empty());
  EXPECT_TRUE(timed_out.Plugin.TitleLines.empty());
}

TEST_P(PluginRunTest, AMenuBeyondTheUsualOutputLimitIsKeptUpToItsItemLimit) {
  // 600 lines of 200 bytes: far past the 64 KiB a title keeps, within what a menu may use.
  const RunResult result = harness.Run(PluginScript(
      "echo T; echo ---; i=0; while [ $i -lt 600 ]; do printf 'item %03d %0190d\\n' $i 0; "
      "i=$((i+1)); done"));
  ASSERT_EQ(result.Plugin.Items.size(), kMaxPluginItems);
  // The numbers start at 0, so "item 499" is the 500th line of the loop, and 500 to 599 are cut
  // off. Eight characters cover "item " and the three digits.
  EXPECT_EQ(result.Plugin.Items.back().Text.substr(0, 8), "item 499");
}

TEST_P(PluginRunTest, ScriptsSeeTheAppearanceAndTheVersion) {
  // Run is called without its second argument here, so both dark mode variables read false. The
  // script is a plain one: these variables do not depend on PluginOutput.
  const RunResult result =
      harness.Run(InlineScript("echo \"$XBARDarkMode/$TILOMA_DARK_MODE/$TILOMA_VERSION\""));
  EXPECT_EQ(result.Output, std::string("false/false/") + build::kVersion);
}

TEST_P(PluginRunTest, PluginsSeeThePeersVariablesWithTrueValues) {
  // A plugin file as Add Plugin writes its command: a single-quoted path, here with a quote
  // and a blank in it.
  const std::string folder = harness.folder().Path() + "/it's plugins";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/env.1m.sh";
  // The form ${BitBarDarkMode-unset} prints "unset" only if the variable is absent; an empty value
  // would print nothing. The stream is a temporary, so the file is complete and closed before the
  // script is run.
  std::ofstream(path) << "#!/bin/sh\n"
                         "echo \"$BitBar|${BitBarDarkMode-unset}|$XBARDarkMode|$SWIFTBAR|"
                         "$OS_APPEARANCE|$ARGOS_VERSION|$ARGOS_MENU_OPEN\"\n"
                         "echo \"$SWIFTBAR_PLUGIN_PATH\"\necho \"$SWIFTBAR_PLUGINS_PATH\"\n"
                         "echo \"$SWIFTBAR_VERSION\"\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  ScriptEntry script = PluginScript(ShellQuotedPath(path));
  struct Case {
    bool dark;
    std::string first;
  };
  // In light mode BitBarDarkMode must be absent, while XBARDarkMode is there and says false. A
  // script that only tests whether the former is set would otherwise take light for dark.
  const Case cases[] = {{false, "1|unset|false|1|Light|2|false"},
                        {true, "1|1|true|1|Dark|2|false"}};
  for (const Case& c : cases) {
    const RunResult result = harness.Run(script, c.dark);
    EXPECT_EQ(result.Plugin.TitleLines,
              (std::vector<std::string>{c.first, path, folder, build::kVersion}));
  }
  // An inline command is no path: no plugin path is made up for it.
  const RunResult inline_run = harness.Run(PluginScript("echo \"[$SWIFTBAR_PLUGIN_PATH]\""));
  // The brackets keep the title from being empty; a bare empty line would be replaced by the "--"
  // of PluginScript.
  EXPECT_EQ(inline_run.Output, "[]");
  // A plain script gets none of the peers' variables.
  const RunResult plain = harness.Run(InlineScript("echo \"[$BitBar$SWIFTBAR]\""));
  EXPECT_EQ(plain.Output, "[]");
}

TEST_P(PluginRunTest, APluginFileSeesItsOwnCacheAndDataFoldersAsSwiftBarNamesThem) {
  const std::string homes = harness.folder().Path() + "/xdg homes";
  // Before any run of this test starts a thread.
  ::setenv("XDG_CACHE_HOME", (homes + "/cache").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (homes + "/data").c_str(), 1);
  const std::string path = harness.folder().Path() + "/it's here.5m.sh";
  // "wrote" is printed only if the write before it succeeded, so the data folder has to exist
  // before the script starts.
  std::ofstream(path)
      << "#!/bin/sh\n"
         "echo \"$SWIFTBAR_PLUGIN_CACHE_PATH\"\necho \"$SWIFTBAR_PLUGIN_DATA_PATH\"\n"
         "echo kept > \"$SWIFTBAR_PLUGIN_DATA_PATH/state\" && echo wrote\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  const RunResult result = harness.Run(PluginScript(ShellQuotedPath(path)));
  // The folder takes the whole file name, with quote, blank, interval and ending unchanged.
  const std::string cache = homes + "/cache/Tiloma/plugins/it's here.5m.sh";
  const std::string data = homes + "/data/Tiloma/plugins/it's here.5m.sh";
  EXPECT_EQ(result.Plugin.TitleLines, (std::vector<std::string>{cache, data, "wrote"}));
  // The cache folder must be open to its owner alone, mode 0700.
  EXPECT_EQ(std::filesystem::status(cache).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::exists(data + "/state"));
  // An inline command has no file, so no folders of its own.
  const RunResult inline_run =
      harness.Run(PluginScript("echo \"[$SWIFTBAR_PLUGIN_CACHE_PATH$SWIFTBAR_PLUGIN_DATA_PATH]\""));
  EXPECT_EQ(inline_run.Output, "[]");
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("XDG_DATA_HOME");
}

TEST_P(PluginRunTest, XbarVariablesRunWithTheirStoredValues) {
  const std::string folder = harness.folder().Path() + "/vars dir";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/weather.1h.sh";
  std::ofstream(path) << "#!/bin/sh\n"
                         "# <xbar.var>string(VAR_CITY=\"New York\"): The city.</xbar.var>\n"
                         "# <xbar.var>number(VAR_DAYS=3): Days.</xbar.var>\n"
                         "echo \"$VAR_CITY/$VAR_DAYS\"\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  const ScriptEntry script = PluginScript(ShellQuotedPath(path));
  EXPECT_EQ(harness.Run(script).Output, "New York/3");
  // As xbar stores them: beside the plugin. A quote and $() in a value stay text.
  std::ofstream(path + ".vars.json") << R"j({"VAR_CITY": "it's $(echo no)", "VAR_DAYS": 5})j";
  // The same entry is run again after the values file appears, so the values have to be read anew
  // for a run. The shell does not expand the result of an expansion a second time, which is why
  // $(echo no) is printed as it stands.
  EXPECT_EQ(harness.Run(script).Output, "it's $(echo no)/5");
}

TEST(ScriptEnvironmentTest, OnlyASingleWordCommandNamesThePluginFile) {
  struct Case {
    std::string command;
    std::string word;
  };
  // Outer blanks are dropped but the quotes are kept, and '\'' inside a quoted path does not end
  // the word. A second word, an open quote, a shell operator, a substitution or a bare name such
  // as echo gives an empty string.
  const Case cases[] = {
      {"'/a/b c.sh'", "'/a/b c.sh'"},
      {"'/a/it'\\''s.sh'", "'/a/it'\\''s.sh'"},
      {"  /usr/bin/plugin.1m.sh ", "/usr/bin/plugin.1m.sh"},
      {"~/plugins/x.sh", "~/plugins/x.sh"},
      {"'/a' b", ""},
      {"'/a", ""},
      {"/a; rm x", ""},
      {"echo", ""},
      {"$(x)/a", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SingleWordCommand(c.command), c.word) << c.command;
}

// The TEST_P bodies run only for the kinds listed here, so a new run kind is not covered until it
// is added.
INSTANTIATE_TEST_SUITE_P(Kinds, PluginRunTest,
                         ::testing::Values(exec_test::RunKind::kThread, exec_test::RunKind::kLoop),
                         exec_test::RunKindName);

}  // namespace
}  // namespace tiloma
