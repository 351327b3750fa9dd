#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::Finished;
using testing::InstanceSession;
using testing::RunTiloma;

// The first script streams `command`; the second would answer a switch.
void WriteStreamingScripts(InstanceSession& session, const std::string& command) {
  std::string text = testing::SettingsText({{"stream", "S:", command}, {"other", "B:", "echo b"}});
  text.replace(text.find("[Script_1]"), 0, "Streaming = 1\n");
  testing::WriteFile(testing::SettingsPathIn(session.dir), text);
}

// True once the process whose pid the script wrote to `pid_file` is gone (or a zombie).
bool ScriptGone(const std::string& pid_file) {
  const std::string pid = testing::ReadFile(pid_file);
  if (pid.empty())
    return false;
  const std::string stat =
      testing::ReadProcFile("/proc/" + pid.substr(0, pid.find('\n')) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

TEST(StreamE2e, ABarModuleShowsEachLineAndHandsItsClicksToTheScript) {
  InstanceSession session;
  const std::string pid_file = session.dir / "pid";
  WriteStreamingScripts(
      session, "echo $$ > '" + pid_file + "'; echo ready; while read b; do echo got$b; done");
  ChildProgram module({TILOMA_BINARY, "--terminal", "--stdin-commands", "on"},
                      session.Environment());
  EXPECT_EQ(module.ReadLine(20s).value_or(""), "Starting...");
  EXPECT_EQ(module.ReadLine(20s).value_or(""), "S:ready");
  // As i3blocks writes a persist block's clicks: the button on a line, whatever it would mean.
  for (int button : {3, 1, 5, 2}) {
    module.Write("{\"name\":\"tiloma\",\"button\":" + std::to_string(button) + "}\n");
    EXPECT_EQ(module.ReadLine(20s).value_or(""), "S:got" + std::to_string(button));
  }
  module.Signal(SIGTERM);
  EXPECT_TRUE(module.Wait(10s).has_value());
  EXPECT_TRUE(testing::Eventually([&] { return ScriptGone(pid_file); }, 20s));
}

TEST(StreamE2e, JsonLinesFollowTheStream) {
  InstanceSession session;
  WriteStreamingScripts(session, "echo 42; read go; sleep 1000");
  ChildProgram module({TILOMA_BINARY, "--terminal", "--json", "--stdin-commands", "off"},
                      session.Environment());
  std::string line;
  for (int i = 0; i < 3 && line.find("S:42") == std::string::npos; ++i)
    line = module.ReadLine(20s).value_or("");
  EXPECT_EQ(line.rfind("{\"text\":\"S:42\",", 0), 0u) << line;
  EXPECT_NE(line.find("\"class\":\"ok\""), std::string::npos) << line;
  module.Signal(SIGTERM);
  EXPECT_TRUE(module.Wait(10s).has_value());
}

TEST(StreamE2e, OncePrintsTheFirstLineOrBlockAndStopsTheScript) {
  struct Case {
    std::string extra;  // more keys of the streaming script
    std::string command;
    std::string output;
  };
  const Case cases[] = {
      {"", "echo first; echo second; sleep 1000", "S:first\n"},
      {"PluginOutput = 1\n", "printf 'one\\n---\\nitem\\n~~~\\ntwo\\n~~~\\n'; sleep 1000",
       "S:one\n"},
  };
  for (const Case& c : cases) {
    InstanceSession session;
    const std::string pid_file = session.dir / "pid";
    WriteStreamingScripts(session, "echo $$ > '" + pid_file + "'; " + c.command);
    if (!c.extra.empty()) {
      std::string text = testing::ReadFile(testing::SettingsPathIn(session.dir));
      text.replace(text.find("[Script_1]"), 0, c.extra);
      testing::WriteFile(testing::SettingsPathIn(session.dir), text);
    }
    Finished once = RunTiloma(session, {"--once"});
    EXPECT_EQ(once.Status, 0) << c.command;
    EXPECT_EQ(once.Output, c.output) << c.command;
    EXPECT_TRUE(testing::Eventually([&] { return ScriptGone(pid_file); }, 20s)) << c.command;
  }
}

// In the i3bar status line a click on a streaming script's block is the button on a line of
// that script's input, as in a bar module.
TEST(StreamE2e, AClickOnAStreamingBlockOfTheStatusLineIsALineOnItsScriptsInput) {
  InstanceSession session;
  std::string text =
      testing::SettingsText({{"other", "B:", "echo b"},
                             {"stream", "S:", "echo ready; while read b; do echo got$b; done"}});
  text += "Streaming = 1\nPanelItem = 1\n";  // the last group is the streaming script's
  testing::WriteFile(testing::SettingsPathIn(session.dir), text);
  ChildProgram bar({TILOMA_BINARY, "--i3bar"}, session.Environment());
  // The stream's block, found by its text; its instance is what a click names.
  auto block_with = [&](const std::string& full_text) -> std::string {
    for (int i = 0; i < 50; ++i) {
      std::string line = bar.ReadLine(20s).value_or("");
      if (line.empty())
        return {};
      const size_t at = line.find("\"full_text\":\"" + full_text + "\"");
      if (at == std::string::npos)
        continue;
      const std::string key = "\"instance\":\"";
      const size_t from = line.find(key, at) + key.size();
      return line.substr(from, line.find('"', from) - from);
    }
    return {};
  };
  const std::string instance = block_with("S:ready");
  ASSERT_FALSE(instance.empty());
  bar.Write("[\n");
  for (int button : {4, 1}) {
    bar.Write("{\"name\":\"tiloma\",\"instance\":\"" + instance +
              "\",\"button\":" + std::to_string(button) + "}\n,");
    EXPECT_EQ(block_with("S:got" + std::to_string(button)), instance) << button;
  }
  bar.Signal(SIGTERM);
  EXPECT_TRUE(bar.Wait(10s).has_value());
}

// --once always returns: a stream that prints nothing within its timeout ends as a timed-out
// run, status 1, and is stopped.
TEST(StreamE2e, OnceOnAStreamThatStaysSilentEndsAtItsTimeoutAndStopsTheScript) {
  InstanceSession session;
  const std::string pid_file = session.dir / "pid";
  WriteStreamingScripts(session, "echo $$ > '" + pid_file + "'; exec sleep 1000");
  std::string text = testing::ReadFile(testing::SettingsPathIn(session.dir));
  const std::string timeout = "TimeoutSec = 5";
  text.replace(text.find(timeout), timeout.size(), "TimeoutSec = 1");  // the stream's group
  testing::WriteFile(testing::SettingsPathIn(session.dir), text);
  Finished once = RunTiloma(session, {"--once"});
  EXPECT_EQ(once.Status, 1);
  EXPECT_EQ(once.Output, "S:[Timeout] Timed out after 1s\n");
  EXPECT_TRUE(testing::Eventually([&] { return ScriptGone(pid_file); }, 20s));
}

}  // namespace
}  // namespace tiloma
