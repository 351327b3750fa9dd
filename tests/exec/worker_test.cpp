#include "app/run_worker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>
#include <filesystem>

#include "exec/orphan_reaper.h"
#include "exec/program_with_input.h"
#include "exec/thread_facility.h"
#include "support/exec_test_support.h"

namespace tiloma {
namespace {

using exec_test::Eventually;
using exec_test::InlineScript;
using exec_test::WorkerHarness;

struct Expected {
  std::string output;
  int64_t exit_code;
  int64_t error_flag;
  int64_t timed_out;
};

void ExpectResult(const RunResult& result, const Expected& expected, const std::string& what) {
  EXPECT_EQ(result.Output, expected.output) << what;
  EXPECT_EQ(result.ExitCode, expected.exit_code) << what;
  EXPECT_EQ(result.ErrorFlag, expected.error_flag) << what;
  EXPECT_EQ(result.TimedOut, expected.timed_out) << what;
  EXPECT_GE(result.DurationMs, 0) << what;
}

// Every run rule holds for both kinds of run: a worker thread's and the main loop's.
class WorkerTest : public ::testing::TestWithParam<exec_test::RunKind> {
 protected:
  WorkerHarness harness{GetParam()};
};

TEST_P(WorkerTest, EndedRunsFollowTheOutcomeTable) {
  struct Case {
    std::string command;
    Expected expected;
  };
  const Case cases[] = {
      {"echo partial; echo boom >&2; exit 1", {"boom", 1, 1, 0}},
      {"echo partial; printf boom >&2; exit 1", {"partial", 1, 1, 0}},
      {"exit 3", {"Exit 3", 3, 1, 0}},
      {"kill -KILL $$", {"Exit 1", 1, 1, 0}},
      {"echo note >&2", {"note", 0, 0, 0}},
      {"echo out; echo err >&2", {"out", 0, 0, 0}},
      {"true", {"--", 0, 0, 0}},
      {"printf 'a\\n\\nb\\n'", {"a | b", 0, 0, 0}},
      {"printf '\\n\\n\\n'", {"--", 0, 0, 0}},
      {"printf 'a\\nb'", {"a | b", 0, 0, 0}},
      {"printf 'a\\r\\nb\\r\\n'", {"a\r | b\r", 0, 0, 0}},
      {"printf '  42%%  \\n'", {"42%", 0, 0, 0}},
      {"printf 'x\\377y\\n'", {"x y", 0, 0, 0}},
      {"printf 'first\\nsecond\\n' >&2; exit 2", {"first", 2, 1, 0}},
      {"nonexistent-command-xyz 2>/dev/null", {"Exit 127", 127, 1, 0}},
      // More than a pipe buffer of standard error no longer blocks the script.
      {"printf 'e1\\n' >&2; head -c 300000 /dev/zero >&2; echo done", {"done", 0, 0, 0}},
      {"head -c 300000 /dev/zero >&2; exit 4", {"Exit 4", 4, 1, 0}},
  };
  for (const Case& c : cases)
    ExpectResult(harness.Run(InlineScript(c.command)), c.expected, c.command);
}

TEST_P(WorkerTest, EmptyCommandPostsNoCommandWithoutStartingAnything) {
  const RunResult result = harness.Run(InlineScript("   "));
  ExpectResult(result, {"(no command", 0, 0, 0}, "empty command");
}

TEST_P(WorkerTest, ResultCarriesTheJobAndClearsTheWorkerFlags) {
  const RunResult result = harness.Run(InlineScript("echo hi"));
  EXPECT_EQ(result.Generation, harness.app().MainItem().Run.Generation);
  EXPECT_EQ(result.Index, 0);
  std::lock_guard lock(harness.app().state.StateLock);
  EXPECT_FALSE(harness.app().MainItem().Run.WorkerRunning);
  EXPECT_EQ(harness.app().MainItem().Run.WorkerThread, kNoThread);
}

TEST_P(WorkerTest, EmptyOutputBecomesTheEmptyTextAndCleaningApplies) {
  ScriptEntry script = InlineScript("true");
  script.EmptyText = "offline";
  EXPECT_EQ(harness.Run(script).Output, "offline");
  script = InlineScript("printf '\\033[1;32mOK\\033[0m\\t\\tfine\\n'");
  script.CleanOutput = 1;
  EXPECT_EQ(harness.Run(script).Output, "OK fine");
}

TEST_P(WorkerTest, ScriptRunsInItsWorkDirWithItsExtraPath) {
  const std::string tools = harness.folder() / "my tools";
  std::filesystem::create_directories(tools);
  exec_test::WriteFile(tools + "/greet", "#!/bin/sh\necho hello from tools\n");
  ::chmod((tools + "/greet").c_str(), 0755);
  ScriptEntry script = InlineScript("greet; pwd");
  script.ExtraPath = tools;
  script.WorkDir = tools;
  EXPECT_EQ(harness.Run(script).Output, "hello from tools | " + tools);
}

TEST_P(WorkerTest, ScriptFileIsRunByTheShell) {
  const std::string file = harness.folder() / "status script.sh";
  exec_test::WriteFile(file, "echo from file\nexit 0\n");
  EXPECT_EQ(harness.Run(InlineScript(file)).Output, "from file");
  const RunResult missing = harness.Run(InlineScript(harness.folder() / "missing.sh"));
  EXPECT_NE(missing.ExitCode, 0);
  EXPECT_EQ(missing.ErrorFlag, 1);
  EXPECT_NE(missing.Output.find("missing.sh"), std::string::npos) << missing.Output;
}

TEST_P(WorkerTest, ShellThatCannotStartReportsExecFailed) {
  // A first run warms what needs fds behind the scenes (UBSan probes memory through a pipe).
  ASSERT_EQ(harness.Run(InlineScript("echo warm")).Output, "warm");
  // No fd can be made: the output pipe fails.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old_limit), 0);
  rlimit tight = old_limit;
  tight.rlim_cur = 3;  // fds 0 to 2 are open: no new fd has a number left
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  harness.Start(RunJob{3, 9, InlineScript("echo never")});
  ASSERT_TRUE(harness.RunEnded());
  ::setrlimit(RLIMIT_NOFILE, &old_limit);
  std::optional<Event> event = harness.NextEvent(false);
  ASSERT_TRUE(event && event->Payload);
  const auto& result = *std::static_pointer_cast<RunResult>(event->Payload);
  ExpectResult(result, {"Exec failed", -1, 1, 0}, "exec failed");
  EXPECT_EQ(result.Index, 3);
  EXPECT_EQ(result.Generation, 9);
}

TEST_P(WorkerTest, DeadlineStopsASleepingChild) {
  struct Case {
    std::string command;
  };
  const Case cases[] = {{"sleep 10"}, {"printf partial; sleep 10"}, {"echo hi; sleep 10"}};
  for (const Case& c : cases) {
    const RunResult result = harness.Run(InlineScript(c.command, 1));
    ExpectResult(result, {"Timed out after 1s", -1, 1, 1}, c.command);
    EXPECT_GT(result.DurationMs, 1000) << c.command;
  }
}

// A run whose streams are closed still waits for the shell's exit, and one whose streams a
// background job holds after the shell's exit still runs until its deadline.
TEST_P(WorkerTest, StreamsAndExitEachKeepTheRunGoingUntilItsEndOrItsDeadline) {
  struct Case {
    std::string command;
    Expected expected;
  };
  const Case cases[] = {
      {"exec >&- 2>&-; sleep 0.2; exit 4", {"Exit 4", 4, 1, 0}},
      {"exec >&-; sleep 0.2; echo late >&2; exit 5", {"late", 5, 1, 0}},
      {"exec >&- 2>&-; exec sleep 30", {"Timed out after 1s", -1, 1, 1}},
      // Only standard output keeps a run going: an error stream held open does not.
      {"exec >&-; sleep 30 & exit 0", {"--", 0, 0, 0}},
      {"sleep 30 & exit 0", {"Timed out after 1s", -1, 1, 1}},
  };
  for (const Case& c : cases)
    ExpectResult(harness.Run(InlineScript(c.command, 1)), c.expected, c.command);
}

// The command writes the shell's pid, which is the run's process-group id, to a file first.
class StoppedRunTest : public WorkerTest {
 protected:
  std::string PidFile() const { return harness.folder() / "pid"; }
  std::string Recording(const std::string& command) const {
    return "echo $$ > '" + PidFile() + "'; " + command;
  }
  pid_t RecordedGroup() const { return std::stoi(exec_test::ReadFile(PidFile())); }
  void ExpectNothingOfTheRunLeft() {
    const pid_t group = RecordedGroup();
    EXPECT_TRUE(Eventually([&] { return exec_test::LiveMembersOfGroup(group).empty(); }))
        << "processes of group " << group
        << " still live: " << exec_test::LiveMembersOfGroup(group).size();
  }
};

TEST_P(StoppedRunTest, TimedOutRunLeavesNoProcessBehind) {
  const std::string commands[] = {
      "sleep 30 | cat",
      "(sleep 30 &); echo hi",
      "sleep 30 & echo hi",
      "trap '' TERM; sleep 30",
      "trap '' TERM; (trap '' TERM; sleep 30 | cat) | cat",
  };
  for (const std::string& command : commands) {
    std::filesystem::remove(PidFile());
    const RunResult result = harness.Run(InlineScript(Recording(command), 1));
    ExpectResult(result, {"Timed out after 1s", -1, 1, 1}, command);
    ExpectNothingOfTheRunLeft();
  }
}

TEST_P(StoppedRunTest, ShutdownDuringARunPostsNothingAndStopsTheTree) {
  harness.Start(InlineScript(Recording("sleep 30 | cat"), 60));
  ASSERT_TRUE(Eventually([&] {
    return std::filesystem::exists(PidFile()) && exec_test::ReadFile(PidFile()).size() > 1;
  }));
  ASSERT_TRUE(harness.ShutDownDuringRun());
  EXPECT_FALSE(harness.NextEvent(false));
  {
    std::lock_guard lock(harness.app().state.StateLock);
    EXPECT_FALSE(harness.app().MainItem().Run.WorkerRunning);
    EXPECT_EQ(harness.app().MainItem().Run.WorkerThread, kNoThread);
  }
  ExpectNothingOfTheRunLeft();
}

// Scripts that detach something with setsid: what a stopped run started must go with it; what a
// run that ended normally started runs on and is collected when it ends.
class EscapedDescendantTest : public StoppedRunTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BecomeChildSubreaper());
    ASSERT_TRUE(reaper.Active());
  }
  // What nobody waits for is collected on the reaper's loop, served while the test waits.
  bool Collected(const std::function<bool()>& condition) { return reaper.Eventually(condition); }
  exec_test::ReaperLoop reaper;
  std::string MarkFile() const { return harness.folder() / "escaped"; }
  // A command that leaves a process outside the run's group and writes its pid first.
  std::string Escaping(const std::string& how, const std::string& body) const {
    return how + " sh -c 'echo $$ > \"" + MarkFile() + "\"; " + body + "'";
  }
  pid_t EscapedPid() const {
    EXPECT_TRUE(Eventually([&] { return exec_test::ReadFile(MarkFile()).size() > 1; }));
    return std::stoi(exec_test::ReadFile(MarkFile()));
  }
  static bool Gone(pid_t pid) { return !exec_test::ReadProcStat(pid); }
};

TEST_P(EscapedDescendantTest, TimedOutRunLeavesNothingThatLeftItsGroupBehind) {
  const std::string commands[] = {
      // Reparented to us at once; it holds the run's output, so the run times out.
      "setsid -f sleep 313; echo up",
      Escaping("setsid -f", "exec sleep 313") + "; echo up",
      // Its parent is still the shell when the deadline comes.
      Escaping("setsid", "exec sleep 313") + " & sleep 30",
      // It ignores TERM and has a child of its own.
      Escaping("setsid -f", "trap \"\" TERM; sleep 313 & wait") + "; sleep 30",
  };
  for (const std::string& command : commands) {
    std::filesystem::remove(MarkFile());
    const RunResult result = harness.Run(InlineScript(command, 2));
    ExpectResult(result, {"Timed out after 2s", -1, 1, 1}, command);
    if (command.find(MarkFile()) != std::string::npos) {
      const pid_t escaped = EscapedPid();
      EXPECT_TRUE(Collected([&] { return Gone(escaped); })) << command;
    }
    // Nothing of any sleep 313 survives, not even as a zombie of ours.
    EXPECT_TRUE(Collected([] {
      for (const exec_test::ProcStat& stat : exec_test::AllProcesses()) {
        if (exec_test::ReadProcFile("/proc/" + std::to_string(stat.Pid) + "/cmdline") ==
            std::string("sleep\0"
                        "313\0",
                        10))
          return false;
      }
      return true;
    })) << command;
  }
}

TEST_P(EscapedDescendantTest, ShutdownStopsWhatLeftTheRunsGroup) {
  harness.Start(InlineScript(Escaping("setsid -f", "exec sleep 313") + "; sleep 30", 60));
  const pid_t escaped = EscapedPid();
  ASSERT_TRUE(harness.ShutDownDuringRun());
  EXPECT_FALSE(harness.NextEvent(false));
  EXPECT_TRUE(Collected([&] { return Gone(escaped); }));
}

TEST_P(EscapedDescendantTest, DaemonOfARunThatEndedRunsOnAndLeavesNoZombie) {
  const std::string fifo = harness.folder() / "release";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Its output goes elsewhere, so the run itself ends at once; it waits for the test's word.
  const RunResult result = harness.Run(InlineScript(
      Escaping("setsid -f", "read word < \"" + fifo + "\"") + " >/dev/null 2>&1; echo started",
      10));
  ExpectResult(result, {"started", 0, 0, 0}, "daemon");
  const pid_t daemon = EscapedPid();
  ASSERT_TRUE(Collected([&] {
    std::optional<exec_test::ProcStat> stat = exec_test::ReadProcStat(daemon);
    return stat && stat->ParentPid == ::getpid();
  })) << "the daemon is reparented to us";
  // Another run, ended or stopped, leaves it alone too.
  ExpectResult(harness.Run(InlineScript("echo again")), {"again", 0, 0, 0}, "next run");
  ExpectResult(harness.Run(InlineScript("sleep 30", 1)), {"Timed out after 1s", -1, 1, 1},
               "next run stopped");
  std::optional<exec_test::ProcStat> stat = exec_test::ReadProcStat(daemon);
  ASSERT_TRUE(stat);
  EXPECT_NE(stat->State, 'Z');

  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "go\n", 3), 3);
  ::close(writer);
  EXPECT_TRUE(Collected([&] { return Gone(daemon); })) << "collected, not left a zombie";
}

TEST_P(EscapedDescendantTest, OrphanReaperNeverTakesTheExitStatusOfOurOwnChildren) {
  const std::string fifo = harness.folder() / "release";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A daemon left behind keeps the orphan reaper at work while the runs below end.
  ExpectResult(harness.Run(InlineScript(Escaping("setsid -f", "read word < \"" + fifo + "\"") +
                                        " >/dev/null 2>&1")),
               {"--", 0, 0, 0}, "daemon");
  const pid_t daemon = EscapedPid();
  for (int i = 0; i < 30; ++i) {
    ExpectResult(harness.Run(InlineScript("exit 3")), {"Exit 3", 3, 1, 0}, "exit 3");
    // A child in our own process group, waited for by its own code.
    EXPECT_TRUE(RunProgramWithInput({"sh", "-c", "read line; [ \"$line\" = go ]"}, "go\n"));
    EXPECT_FALSE(RunProgramWithInput({"sh", "-c", "exit 5"}, ""));
  }
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "go\n", 3), 3);
  ::close(writer);
  EXPECT_TRUE(Collected([&] { return Gone(daemon); }));
}

TEST_P(WorkerTest, EndlessOutputKeepsMemoryBounded) {
  const size_t before = exec_test::ResidentBytes();
  size_t peak = before;
  harness.Start(InlineScript("yes", 2));
  std::optional<Event> event;
  while (!(event = harness.NextEvent(false))) {
    peak = std::max(peak, exec_test::ResidentBytes());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  harness.RunEnded();
  ASSERT_TRUE(event->Payload);
  ExpectResult(*std::static_pointer_cast<RunResult>(event->Payload),
               {"Timed out after 2s", -1, 1, 1}, "yes");
  EXPECT_LT(peak - before, size_t{16} << 20);
}

TEST_P(WorkerTest, EndlessOutputOfAFinishedScriptIsCutAt64KiB) {
  const RunResult result = harness.Run(InlineScript("head -c 5000000 /dev/zero | tr '\\0' a"));
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Output, std::string(64 * 1024, 'a'));
  const RunResult lines = harness.Run(InlineScript("yes | head -n 200000"));
  EXPECT_GE(lines.Output.size(), 64u * 1024u - 3);
  EXPECT_LE(lines.Output.size(), 64u * 1024u);
  EXPECT_TRUE(lines.Output.starts_with("y | y | y"));
}

TEST_P(WorkerTest, ManyRunsLeaveNoFdThreadZombieOrMemoryBehind) {
  const auto run_true = [this] {
    const RunResult result = harness.Run(InlineScript("true"));
    ASSERT_EQ(result.Output, "--");
  };
  for (int i = 0; i < 20; ++i)
    run_true();
  ASSERT_TRUE(Eventually([] { return exec_test::OwnThreadCount() == 0; }));
  const size_t fds = exec_test::OpenFdCount();
  const size_t zombies = exec_test::ZombieChildrenOfThisProcess();
  const size_t heap = mallinfo2().uordblks;
  for (int i = 0; i < 2000; ++i)
    run_true();
  EXPECT_TRUE(Eventually([] { return exec_test::OwnThreadCount() == 0; }))
      << exec_test::OwnThreadCount() << " threads left";
  EXPECT_EQ(exec_test::OpenFdCount(), fds);
  EXPECT_LE(exec_test::ZombieChildrenOfThisProcess(), zombies);
  EXPECT_LT(mallinfo2().uordblks, heap + (256u << 10));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorkerTest,
                         ::testing::Values(exec_test::RunKind::kThread, exec_test::RunKind::kLoop),
                         exec_test::RunKindName);
INSTANTIATE_TEST_SUITE_P(Kinds, StoppedRunTest,
                         ::testing::Values(exec_test::RunKind::kThread, exec_test::RunKind::kLoop),
                         exec_test::RunKindName);
INSTANTIATE_TEST_SUITE_P(Kinds, EscapedDescendantTest,
                         ::testing::Values(exec_test::RunKind::kThread, exec_test::RunKind::kLoop),
                         exec_test::RunKindName);

}  // namespace
}  // namespace tiloma
