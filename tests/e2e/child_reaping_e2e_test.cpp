// What clicks and runs leave behind in the real binary: no zombie, no pile of a script's
// background jobs, nothing of a run after the quit, and a click's program left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::TempDir;

struct ProcessInfo {
  pid_t Pid = 0;
  char State = '?';
  pid_t Parent = 0;
};

std::vector<ProcessInfo> Processes() {
  std::vector<ProcessInfo> all;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::string stat = testing::ReadProcFile(it->path().string() + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.size() < close + 5)
      continue;
    ProcessInfo info;
    info.Pid = static_cast<pid_t>(std::stol(name));
    info.State = stat[close + 2];
    info.Parent = static_cast<pid_t>(std::stol(stat.substr(close + 4)));
    all.push_back(info);
  }
  return all;
}

size_t ZombieChildrenOf(pid_t parent) {
  size_t count = 0;
  for (const ProcessInfo& info : Processes())
    count += info.Parent == parent && info.State == 'Z' ? 1 : 0;
  return count;
}

// Live processes whose command line is exactly `argv` (NUL-separated).
std::vector<pid_t> LiveRunning(const std::string& argv) {
  std::vector<pid_t> found;
  for (const ProcessInfo& info : Processes()) {
    if (info.State != 'Z' && info.State != 'X' &&
        testing::ReadProcFile("/proc/" + std::to_string(info.Pid) + "/cmdline") == argv)
      found.push_back(info.Pid);
  }
  return found;
}

// A sleep no other test starts: its length is made of this test process's pid.
std::string UniqueSeconds(int offset) {
  return std::to_string(100000 + offset * 10000 + ::getpid() % 10000);
}

std::string SleepArgv(const std::string& seconds) {
  return std::string("sleep\0", 6) + seconds + std::string(1, '\0');
}

// Kills what a failed test left running, so it cannot disturb the next.
void KillAll(const std::string& argv) {
  for (pid_t pid : LiveRunning(argv))
    ::kill(pid, SIGKILL);
}

struct BarModule {
  TempDir dir;
  std::unique_ptr<ChildProgram> tiloma;

  BarModule(const std::string& command, bool plugin, int timeout_sec = 10) {
    testing::FoldersIn(dir);
    std::string settings =
        "\xEF\xBB\xBF\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\n"
        "ScriptCount = 1\n[Script_0]\nName = Probe\nCommand = " +
        command +
        "\nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = " + std::to_string(timeout_sec) +
        "\nPrefix = \nEmptyText = --\nMaxLen = 60\nCleanOutput = 0\nShowErrBadge = 1\n";
    if (plugin)
      settings += "PluginOutput = 1\n";
    testing::WriteFile(testing::SettingsPathIn(dir), settings);
    tiloma = std::make_unique<ChildProgram>(
        std::vector<std::string>{TILOMA_BINARY, "--terminal"},
        std::vector<std::string>{"HOME=" + (dir / "home"),
                                 "XDG_CONFIG_HOME=" + (dir / "home/.config"),
                                 "XDG_RUNTIME_DIR=" + (dir / "home"),
                                 "LANGUAGE=", "LC_ALL=", "LANG=C", "DISPLAY=", "WAYLAND_DISPLAY="});
  }

  // A plugin whose one item starts `program` on a click, without a terminal.
  static std::string PluginWithItem(const TempDir& dir, const std::string& bash_and_params) {
    const std::string script = dir / "plugin.sh";
    testing::WriteFile(script, "#!/bin/sh\necho Title\necho ---\necho 'Go | " + bash_and_params +
                                   " terminal=false'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
  }

  void Quit() {
    tiloma->Write("15\n");
    auto status = tiloma->Wait(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
};

TEST(ChildReaping, AThousandClicksLeaveNoZombie) {
  TempDir scripts;
  const std::string log = scripts / "clicks.log";
  const std::string click = scripts / "click.sh";
  // Each click also leaves a short job behind, which we adopt when the click's program ends.
  testing::WriteFile(click, "#!/bin/sh\necho >> '" + log + "'\nsleep 0.01 >/dev/null 2>&1 &\n");
  std::filesystem::permissions(click, std::filesystem::perms::owner_all);
  BarModule bar(BarModule::PluginWithItem(scripts, "bash=" + click), true);
  ASSERT_TRUE(bar.tiloma->WaitForLine("Title", 20s));
  std::string clicks;
  for (int i = 0; i < 1000; ++i)
    clicks += "20000\n";
  bar.tiloma->Write(clicks);
  ASSERT_TRUE(testing::Eventually([&] { return testing::ReadFile(log).size() == 1000; }, 120s))
      << testing::ReadFile(log).size() << " clicks ran";
  EXPECT_TRUE(testing::Eventually([&] { return ZombieChildrenOf(bar.tiloma->Pid()) == 0; }, 60s))
      << ZombieChildrenOf(bar.tiloma->Pid()) << " zombies";
  bar.Quit();
}

TEST(ChildReaping, BackgroundJobsOfRunsDoNotPileUpAndEndAtTheQuit) {
  struct Case {
    std::string how;  // how the job is started
    int offset;
  };
  const Case cases[] = {{"", 1}, {"setsid ", 2}};
  for (const Case& c : cases) {
    const std::string seconds = UniqueSeconds(c.offset);
    const std::string argv = SleepArgv(seconds);
    BarModule bar(c.how + "sleep " + seconds + " >/dev/null 2>&1 & echo $!", false);
    std::string title;
    for (int run = 0; run < 50; ++run) {
      std::optional<std::string> line = bar.tiloma->ReadLine(30s);
      ASSERT_TRUE(line.has_value()) << c.how << "run " << run;
      title = *line;
      bar.tiloma->Write("6\n");  // refresh now
    }
    // Each run ended what the one before it left; the last one's job still runs.
    EXPECT_TRUE(testing::Eventually([&] { return LiveRunning(argv).size() <= 1; }, 30s))
        << c.how << LiveRunning(argv).size() << " jobs left";
    bar.Quit();
    EXPECT_TRUE(testing::Eventually([&] { return LiveRunning(argv).empty(); }, 30s))
        << c.how << LiveRunning(argv).size() << " jobs outlived the quit";
    KillAll(argv);
  }
}

TEST(ChildReaping, AClicksProgramOutlivesRunsAndTheQuit) {
  struct Case {
    std::string item;  // the item's parameters
    std::string argv;  // of the process that must survive
  };
  const std::string seconds = UniqueSeconds(3);
  const std::string later = UniqueSeconds(5);
  const Case cases[] = {
      // Argument 0 is the program's path.
      {"bash=/bin/sleep param1=" + seconds, "/bin/" + SleepArgv(seconds)},
      // A click that refreshes, whose program leaves a job of its own when it ends.
      {"bash=/bin/sh param1=-c param2=\"sleep " + later + " >/dev/null &\" refresh=true",
       SleepArgv(later)},
  };
  for (const Case& c : cases) {
    TempDir scripts;
    BarModule bar(BarModule::PluginWithItem(scripts, c.item), true);
    ASSERT_TRUE(bar.tiloma->WaitForLine("Title", 20s));
    bar.tiloma->Write("20000\n");
    ASSERT_TRUE(testing::Eventually([&] { return LiveRunning(c.argv).size() == 1; }, 30s))
        << c.item;
    for (int run = 0; run < 3; ++run) {
      bar.tiloma->Write("6\n");
      ASSERT_TRUE(bar.tiloma->WaitForLine("Title", 20s));
    }
    bar.Quit();
    EXPECT_EQ(LiveRunning(c.argv).size(), 1u) << c.item;
    KillAll(c.argv);
  }
}

TEST(ChildReaping, ARunsShellEndsWhenTheProgramIsKilled) {
  const std::string seconds = UniqueSeconds(4);
  const std::string argv = SleepArgv(seconds);
  BarModule bar("sleep " + seconds + "; echo late", false, 600);
  ASSERT_TRUE(testing::Eventually([&] { return LiveRunning(argv).size() == 1; }, 30s));
  const pid_t sleep_pid = LiveRunning(argv).front();
  pid_t shell = 0;
  for (const ProcessInfo& info : Processes())
    if (info.Pid == sleep_pid)
      shell = info.Parent;
  ASSERT_GT(shell, 0);
  ASSERT_NE(shell, bar.tiloma->Pid());
  bar.tiloma->Signal(SIGKILL);
  ASSERT_TRUE(bar.tiloma->Wait(30s).has_value());
  EXPECT_TRUE(testing::Eventually(
      [&] {
        for (const ProcessInfo& info : Processes())
          if (info.Pid == shell && info.State != 'Z')
            return false;
        return true;
      },
      30s))
      << "the run's shell outlived the program";
  KillAll(argv);
}

}  // namespace
}  // namespace tiloma
