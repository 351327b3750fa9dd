#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::InstanceSession;

// Two scripts: the first prints two lines around an empty one, the second outlives its
// one-second timeout and leaves a mark of every process it started.
std::string TwoScriptSettings(const std::string& pid_log) {
  auto group = [](int index, const std::string& name, const std::string& command, int timeout) {
    return "[Script_" + std::to_string(index) + "]\nName = " + name + "\nCommand = " + command +
           "\nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = " + std::to_string(timeout) +
           "\nPrefix = \nEmptyText = --\nMaxLen = 60\nCleanOutput = 1\nShowErrBadge = 1\n";
  };
  return "\xEF\xBB\xBF\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\n"
         "ScriptCount = 2\n" +
         group(0, "Lines", "printf 'a\\n\\nb\\n'", 5) +
         group(1, "Sleeper", "echo $$ >> '" + pid_log + "'; sleep 30 | cat", 1);
}

// Live (not zombie) processes whose process group is `group`.
int LiveMembersOf(pid_t group) {
  int live = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string stat = testing::ReadProcFile(entry.path().string() + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long parent = 0, process_group = 0;
    fields >> state >> parent >> process_group;
    if (process_group == group && state != "Z")
      ++live;
  }
  return live;
}

TEST(TerminalRefreshCycle, JoinsLinesTimesOutCleanlyFollowsNextScriptAndQuits) {
  InstanceSession session;
  std::string pid_log = session.dir / "sleeper.pids";
  testing::WriteFile(testing::SettingsPathIn(session.dir), TwoScriptSettings(pid_log));
  ChildProgram tiloma({TILOMA_BINARY, "--terminal"}, session.Environment());
  ASSERT_TRUE(tiloma.WaitForLine("Starting...", 20s));
  ASSERT_TRUE(tiloma.WaitForLine("a | b", 20s));

  tiloma.Write("3\n");  // "Run Next Script"
  ASSERT_TRUE(tiloma.WaitForLine("[Timeout] Timed out after 1s", 20s));
  std::ifstream pids(pid_log);
  pid_t shell = 0;
  ASSERT_TRUE(pids >> shell);
  // The shell led its own group; nothing of that group may outlive the stopped run.
  for (int i = 0; i < 500 && LiveMembersOf(shell) > 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(LiveMembersOf(shell), 0) << "a process of the stopped run is still alive";

  tiloma.Write("3\n");  // wraps to the first script again
  ASSERT_TRUE(tiloma.WaitForLine("a | b", 20s));
  tiloma.Write("15\n");
  auto status = tiloma.Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace tiloma
