#include "exec/loop_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "exec/shell_command.h"
#include "support/exec_test_support.h"

namespace tiloma {
namespace {

using exec_test::Eventually;

WorkerJob ShellJob(const std::string& command, int64_t timeout_sec) {
  const ScriptEntry script = exec_test::InlineScript(command, timeout_sec);
  std::optional<ShellInvocation> invocation = ComposeShellInvocation(script, "");
  EXPECT_TRUE(invocation);
  WorkerJob job;
  job.Invocation = invocation.value_or(ShellInvocation{});
  job.TimeoutSec = timeout_sec;
  return job;
}

// A clock that has jumped past any deadline each time it is read, as when the program was
// stopped (SIGSTOP, a suspended laptop) while the run went on.
struct JumpingClock {
  std::shared_ptr<int64_t> now = std::make_shared<int64_t>(0);
  int64_t operator()() const { return *now += 60000; }
};

TEST(LoopRun, ChildThatEndedWhileTheLoopWasHeldUpIsNotATimeout) {
  std::unique_ptr<LoopRun> run = LoopRun::Start(ShellJob("echo done; exit 3", 1), JumpingClock{});
  ASSERT_FALSE(run->Over());
  // It ends while nobody looks: nothing has read its output or asked for its exit yet.
  ASSERT_TRUE(Eventually([&] {
    std::optional<exec_test::ProcStat> stat = exec_test::ReadProcStat(run->Pid());
    return stat && stat->State == 'Z';
  }));
  EXPECT_TRUE(run->Serve(LoopRun::Ready::kTimer));
  ASSERT_TRUE(run->Over());
  EXPECT_EQ(run->Result().End, WorkerEnd::kFinished);
  EXPECT_EQ(run->Result().ExitCode, 3);
  EXPECT_EQ(run->Result().Output, "done");
}

// The loop does not wait for the shell's exec: a shell that is not there shows as the run's end,
// with the same outcome as a thread's run, which learns it at once.
TEST(LoopRun, ShellThatCannotBeExecutedEndsTheRunAsNotStarted) {
  exec_test::TempDir dir;
  const struct {
    const char* name;
    std::string program;
    WorkerEnd end;
  } cases[] = {
      {"missing", dir / "missing", WorkerEnd::kNotStarted},
      {"not a program", dir / "garbage", WorkerEnd::kFinished},
  };
  exec_test::WriteFile(dir / "garbage",
                       "\x7f"
                       "ELF not really\n");
  ::chmod((dir / "garbage").c_str(), 0755);
  for (const auto& c : cases) {
    WorkerJob job = ShellJob("echo never", 5);
    job.Invocation.Program = c.program;
    std::unique_ptr<LoopRun> run = LoopRun::Start(std::move(job));
    ASSERT_TRUE(Eventually([&] { return run->Serve(LoopRun::Ready::kTimer); })) << c.name;
    EXPECT_EQ(run->Result().End, c.end) << c.name;
    EXPECT_EQ(run->Result().ExitCode, c.end == WorkerEnd::kNotStarted ? -1 : 1) << c.name;
    EXPECT_EQ(run->Result().Output, "") << c.name;
  }
}

TEST(LoopRun, ChildStillRunningAtAPassedDeadlineIsStoppedWithItsTree) {
  for (const std::string command : {"exec sleep 30", "echo partial; exec sleep 30",
                                    "exec >&-; exec sleep 30", "sleep 30 & echo hi"}) {
    SCOPED_TRACE(command);
    std::unique_ptr<LoopRun> run = LoopRun::Start(ShellJob(command, 1), JumpingClock{});
    const pid_t group = run->Pid();
    ASSERT_GT(group, 0);
    EXPECT_TRUE(run->Serve(LoopRun::Ready::kTimer));
    ASSERT_TRUE(run->Over());
    EXPECT_EQ(run->Result().End, WorkerEnd::kTimedOut);
    EXPECT_EQ(run->Result().ExitCode, -1);
    EXPECT_TRUE(run->Result().Output.empty());  // what it wrote before is discarded
    EXPECT_TRUE(Eventually([&] { return exec_test::LiveMembersOfGroup(group).empty(); }));
  }
}

TEST(LoopRun, ARunGoneBeforeItsEndStopsItsTreeAndSaysNothing) {
  std::unique_ptr<LoopRun> run = LoopRun::Start(ShellJob("sleep 30 | cat", 60));
  const pid_t group = run->Pid();
  ASSERT_GT(group, 0);
  EXPECT_GE(run->OutputFd(), 0);  // watched until its output ends
  EXPECT_LT(run->ExitFd(), 0);    // while the output is open the shell's exit does not count
  run.reset();
  EXPECT_TRUE(Eventually([&] { return exec_test::LiveMembersOfGroup(group).empty(); }));
}

}  // namespace
}  // namespace tiloma
