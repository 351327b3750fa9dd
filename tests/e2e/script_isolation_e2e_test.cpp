// What a script inherits from the program and what it leaves behind, with the real binary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::InstanceSession;

std::string OneScriptSettings(const std::string& command, int timeout_sec) {
  return "\xEF\xBB\xBF\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\n"
         "ScriptCount = 1\n[Script_0]\nName = Probe\nCommand = " +
         command +
         "\nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = " + std::to_string(timeout_sec) +
         "\nPrefix = \nEmptyText = --\nMaxLen = 60\nCleanOutput = 0\nShowErrBadge = 1\n";
}

// The parent of the live process whose command line is exactly `argv` (NUL-separated), if any.
std::optional<pid_t> ParentOfProcessRunning(const std::string& argv) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (testing::ReadProcFile(entry.path().string() + "/cmdline") != argv)
      continue;
    const std::string stat = testing::ReadProcFile(entry.path().string() + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.size() < close + 3 || stat[close + 2] == 'Z')
      continue;
    return static_cast<pid_t>(std::stol(stat.substr(close + 4)));
  }
  return std::nullopt;
}

bool EventuallyGone(const std::string& argv) {
  for (int i = 0; i < 2000; ++i) {
    if (!ParentOfProcessRunning(argv))
      return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(ScriptIsolation, ScriptSeesNoDescriptorTheProgramWasStartedWith) {
  InstanceSession session;
  testing::WriteFile(testing::SettingsPathIn(session.dir),
                     OneScriptSettings("ls /proc/self/fd", 10));
  // As a launcher or a shell that left descriptors open would start it.
  const std::string start = "exec 9>>'" + (session.dir / "secret.log") + "' 250>>'" +
                            (session.dir / "other.log") + "'; '" + TILOMA_BINARY + "' --once";
  ChildProgram tiloma({"/bin/bash", "-c", start}, session.Environment());
  ASSERT_TRUE(tiloma.Started());
  tiloma.CloseInput();
  // 3 is the directory that ls itself opens to list the others.
  EXPECT_EQ(tiloma.ReadLine(20s), std::optional<std::string>("0 | 1 | 2 | 3"));
  EXPECT_EQ(tiloma.ExitCode(20s), 0);
}

TEST(ScriptIsolation, TimeoutStopsWhatTheScriptDetachedWithSetsid) {
  InstanceSession session;
  testing::WriteFile(testing::SettingsPathIn(session.dir),
                     OneScriptSettings("setsid -f sleep 317; echo up", 2));
  ChildProgram tiloma({TILOMA_BINARY, "--terminal"}, session.Environment());
  ASSERT_TRUE(tiloma.WaitForLine("[Timeout] Timed out after 2s", 30s));
  EXPECT_TRUE(
      EventuallyGone(std::string("sleep\0"
                                 "317\0",
                                 10)));
  tiloma.Write("15\n");
  EXPECT_EQ(tiloma.ExitCode(20s), 0);
}

TEST(ScriptIsolation, QuitStopsWhatTheRunningScriptDetachedWithSetsid) {
  InstanceSession session;
  testing::WriteFile(testing::SettingsPathIn(session.dir),
                     OneScriptSettings("setsid -f sleep 319; sleep 60", 120));
  ChildProgram tiloma({TILOMA_BINARY, "--terminal"}, session.Environment());
  ASSERT_TRUE(tiloma.WaitForLine("Starting...", 20s));
  const std::string sleeper(
      "sleep\0"
      "319\0",
      10);
  std::optional<pid_t> parent;
  for (int i = 0; i < 4000 && !(parent = ParentOfProcessRunning(sleeper)); ++i)
    std::this_thread::sleep_for(5ms);
  // Its own parent ended at once: it was handed to the program, not to init.
  ASSERT_EQ(parent, std::optional<pid_t>(tiloma.Pid()));
  tiloma.Write("15\n");
  EXPECT_EQ(tiloma.ExitCode(20s), 0);
  EXPECT_TRUE(EventuallyGone(sleeper));
}

}  // namespace
}  // namespace tiloma
