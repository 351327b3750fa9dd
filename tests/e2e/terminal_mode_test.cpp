/*
 * Runs the built program as a child process and judges it from outside, by its output lines and
 * wait status. The terminal tests give each child a temporary home and blank display variables,
 * wait for its starting line, and only then send a signal or use its standard input. Each wait has
 * a time limit, so a child that hangs shows up as an empty result.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>

#include "i18n/string_table.h"
#include "support/child_program.h"
#include "support/headless_app.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::TempDir;

// LANGUAGE, LC_ALL and LC_MESSAGES outrank LANG in the usual locale order, so they are blanked and
// lang decides.
std::vector<std::string> EnvironmentIn(const TempDir& dir, const std::string& lang) {
  return {"HOME=" + (dir / "home"),
          "XDG_CONFIG_HOME=" + (dir / "home/.config"),
          "LANGUAGE=",
          "LC_ALL=",
          "LC_MESSAGES=",
          "LANG=" + lang,
          "DISPLAY=",
          "WAYLAND_DISPLAY="};
}

TEST(TerminalMode, PrintsStartingInTheChosenLanguageAndEndsCleanlyOnSigterm) {
  for (std::string lang : {"C", "de_DE.UTF-8", "ja_JP.UTF-8"}) {
    TempDir dir;
    testing::FoldersIn(dir);
    ChildProgram tiloma({TILOMA_BINARY, "--terminal"}, EnvironmentIn(dir, lang));
    ASSERT_TRUE(tiloma.Started());
    std::string starting = LookupText(LoadStringTable(ChooseLanguageCode({lang})), "10");
    // The signal must not come before this line: a SIGTERM that arrives before a handler is in
    // place kills the process by default.
    ASSERT_TRUE(tiloma.WaitForLine(starting, 20s)) << lang;
    tiloma.Signal(SIGTERM);
    // Generous bound for a loaded machine; the shutdown itself takes a few tens of ms.
    auto status = tiloma.Wait(10s);
    ASSERT_TRUE(status.has_value()) << lang;
    // Needed beside the exit status: a child killed by SIGTERM has the raw status 15 on Linux,
    // from which WEXITSTATUS reads 0 as well.
    EXPECT_TRUE(WIFEXITED(*status)) << lang;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << lang;
  }
}

TEST(TerminalMode, EveryTerminationSignalGoesThroughTheShutdown) {
  for (int signal_number : {SIGINT, SIGHUP}) {
    TempDir dir;
    testing::FoldersIn(dir);
    ChildProgram tiloma({TILOMA_BINARY, "--terminal"}, EnvironmentIn(dir, "C"));
    ASSERT_TRUE(tiloma.WaitForLine("Starting...", 20s));
    tiloma.Signal(signal_number);
    auto status = tiloma.Wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status)) << signal_number;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

TEST(TerminalMode, QuitCommandOnStandardInputEndsWithStatusZero) {
  TempDir dir;
  testing::FoldersIn(dir);
  ChildProgram tiloma({TILOMA_BINARY, "--terminal"}, EnvironmentIn(dir, "C"));
  ASSERT_TRUE(tiloma.WaitForLine("Starting...", 20s));
  // The first line is no command and must be passed over, so that the 15 after it is still read
  // and quits.
  tiloma.Write("not a number\n15\n");
  auto status = tiloma.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(TerminalMode, EndOfInputLeavesItRunning) {
  TempDir dir;
  testing::FoldersIn(dir);
  ChildProgram tiloma({TILOMA_BINARY, "--terminal"}, EnvironmentIn(dir, "C"));
  ASSERT_TRUE(tiloma.WaitForLine("Starting...", 20s));
  tiloma.CloseInput();
  // An empty result is the wanted one here: the child has not ended within 300 ms of losing its
  // input.
  EXPECT_FALSE(tiloma.Wait(300ms).has_value());
  tiloma.Signal(SIGTERM);
  EXPECT_TRUE(tiloma.Wait(10s).has_value());
}

TEST(CommandLine, UnknownFlagPrintsUsageAndExitsTwo) {
  ChildProgram tiloma({TILOMA_BINARY, "--no-such-flag"}, {});
  auto status = tiloma.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 2);
  EXPECT_NE(tiloma.ReadAllErrors().find("Usage: tiloma"), std::string::npos);
}

TEST(CommandLine, VersionAndHelp) {
  ChildProgram version({TILOMA_BINARY, "--version"}, {});
  EXPECT_EQ(version.ReadLine(10s).value_or(""), "Tiloma 1.01");
  // A timeout becomes -1, whose exit status reads as 255, so it cannot pass for 0.
  EXPECT_EQ(WEXITSTATUS(version.Wait(10s).value_or(-1)), 0);
  ChildProgram help({TILOMA_BINARY, "--help"}, {});
  // rfind from position 0 can match only at the start, so the line must begin with the usage text.
  EXPECT_EQ(help.ReadLine(10s).value_or("").rfind("Usage: tiloma", 0), 0u);
  EXPECT_EQ(WEXITSTATUS(help.Wait(10s).value_or(-1)), 0);
}

TEST(CommandLine, WithoutADisplayItFallsBackToTerminalModeWithANotice) {
  TempDir dir;
  testing::FoldersIn(dir);
  ChildProgram tiloma({TILOMA_BINARY}, EnvironmentIn(dir, "C"));
  ASSERT_TRUE(tiloma.WaitForLine("Starting...", 20s));
  tiloma.Signal(SIGTERM);
  ASSERT_TRUE(tiloma.Wait(10s).has_value());
  std::string errors = tiloma.ReadAllErrors();
  EXPECT_NE(errors.find("running in terminal mode"), std::string::npos) << errors;
  // Counted after the exit, so the notice has to be the one line on standard error for the whole
  // run, shutdown included.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

}  // namespace
}  // namespace tiloma
