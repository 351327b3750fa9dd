// The terminal mode as a bar runs it: one thread when idle, and plain answers for what a bar
// cannot do.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/child_program.h"
#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::TempDir;

std::vector<std::string> TerminalEnvironment(const TempDir& dir) {
  return {"HOME=" + (dir / "home"),
          "XDG_CONFIG_HOME=" + (dir / "home/.config"),
          "XDG_RUNTIME_DIR=",
          "LANGUAGE=",
          "LC_ALL=",
          "LANG=C",
          "DISPLAY=",
          "WAYLAND_DISPLAY="};
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's own background thread, started with the program's first thread, if any.
constexpr size_t kRuntimeThreads = 1;
#else
constexpr size_t kRuntimeThreads = 0;
#endif

size_t ThreadCount(pid_t pid) {
  std::error_code error;
  auto tasks = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
  size_t count = 0;
  for (auto it = tasks; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++count;
  return count;
}

struct TerminalRun {
  TempDir dir;
  std::unique_ptr<ChildProgram> tiloma;

  explicit TerminalRun(const std::string& command) {
    testing::FoldersIn(dir);
    testing::WriteFile(testing::SettingsPathIn(dir),
                       testing::SettingsText({{"one", "A:", command}}));
    tiloma = std::make_unique<ChildProgram>(std::vector<std::string>{TILOMA_BINARY, "--terminal"},
                                            TerminalEnvironment(dir));
  }
};

TEST(TerminalPlatform, AnIdleInstanceRunsOnItsMainThreadAlone) {
  TerminalRun run("echo idle");
  ASSERT_TRUE(run.tiloma->WaitForLine("A:idle", 20s));
  // A run takes no thread of its own here, and nothing else may stay.
  EXPECT_TRUE(testing::Eventually(
      [&] { return ThreadCount(run.tiloma->Pid()) <= 1 + kRuntimeThreads; }, 20s))
      << ThreadCount(run.tiloma->Pid()) << " threads";
  run.tiloma->Write("15\n");
  EXPECT_EQ(WEXITSTATUS(run.tiloma->Wait(10s).value_or(-1)), 0);
}

TEST(TerminalPlatform, WhatABarCannotDoIsAnsweredOnStandardError) {
  struct Case {
    std::string command;
    std::string notice;
  };
  const Case cases[] = {
      {"4", "nothing was copied"},                // copy without a desktop session
      {"7", "no tray (tiloma) runs to open it"},  // the settings window is the tray's
  };
  for (const Case& c : cases) {
    TerminalRun run("echo hi");
    ASSERT_TRUE(run.tiloma->WaitForLine("A:hi", 20s));
    run.tiloma->Write(c.command + "\n15\n");
    auto status = run.tiloma->Wait(10s);
    ASSERT_TRUE(status.has_value()) << c.command;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << c.command;
    std::string errors = run.tiloma->ReadAllErrors();
    EXPECT_NE(errors.find(c.notice), std::string::npos) << c.command << ": " << errors;
  }
}

}  // namespace
}  // namespace tiloma
