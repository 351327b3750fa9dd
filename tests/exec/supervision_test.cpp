#include "exec/supervision.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "exec/child_process.h"
#include "support/exec_test_support.h"

namespace tiloma {
namespace {

using exec_test::Eventually;

std::unique_ptr<ChildProcess> StartShell(const std::string& script) {
  return StartChildWithArgs("/bin/sh", {"-c", script}, "", true, true);
}

// A clock that has jumped past any deadline by the time the supervisor first reads it, as
// when the program was stopped (SIGSTOP, a suspended laptop) right after starting the child.
struct JumpingClock {
  int64_t now = 0;
  int64_t operator()() { return now += 60000; }
};

TEST(SuperviseChild, ChildThatEndedWhileTheSupervisorWasStoppedIsNotATimeout) {
  std::unique_ptr<ChildProcess> child = StartShell("echo done; exit 3");
  ASSERT_TRUE(child);
  // It ends while nobody looks: nothing has read its output or asked for its exit yet.
  ASSERT_TRUE(Eventually([&] {
    std::optional<exec_test::ProcStat> stat = exec_test::ReadProcStat(ChildProcessId(*child));
    return stat && stat->State == 'Z';
  }));
  std::vector<std::string> lines;
  const ChildEnd end = SuperviseChild(
      *child,
      [&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
      },
      0, 1000, [] { return false; }, JumpingClock{});
  EXPECT_EQ(end, ChildEnd::kEnded);
  EXPECT_EQ(lines, std::vector<std::string>{"done"});
  EXPECT_EQ(ChildExitCode(*child), 3);
}

TEST(SuperviseChild, ChildStillRunningAtAPassedDeadlineIsStopped) {
  for (const std::string script : {"exec sleep 30", "echo partial; exec sleep 30",
                                   "exec >&-; exec sleep 30", "sleep 30 & echo hi"}) {
    std::unique_ptr<ChildProcess> child = StartShell(script);
    ASSERT_TRUE(child);
    const ChildEnd end = SuperviseChild(
        *child, [](std::string_view) { return true; }, 0, 1000, [] { return false; },
        JumpingClock{});
    EXPECT_EQ(end, ChildEnd::kStopped) << script;
    EXPECT_TRUE(ChildReaped(*child)) << script;
    EXPECT_TRUE(Eventually([&] {
      return exec_test::LiveMembersOfGroup(ChildProcessId(*child)).empty();
    })) << script;
  }
}

int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// On the real clock: a child whose streams are closed is still waited for by its exit, and one
// whose streams outlive it (a background job holds them) still runs until its deadline.
TEST(SuperviseChild, StreamsAndExitEachKeepTheChildSupervisedUntilItsEndOrItsDeadline) {
  struct Case {
    const char* script;
    int64_t deadline_ms;
    ChildEnd end;
    int exit_code;  // once ended
  };
  const Case cases[] = {
      {"exec >&- 2>&-; exec sleep 30", 300, ChildEnd::kStopped, -1},
      {"exec >&- 2>&-; sleep 0.2; exit 4", 60000, ChildEnd::kEnded, 4},
      {"exec >&-; sleep 0.2; echo late >&2; exit 5", 60000, ChildEnd::kEnded, 5},
      {"sleep 30 & exit 0", 300, ChildEnd::kStopped, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::unique_ptr<ChildProcess> child = StartShell(c.script);
    ASSERT_TRUE(child);
    const ChildEnd end = SuperviseChild(
        *child, [](std::string_view) { return true; }, SteadyNowMs(), c.deadline_ms,
        [] { return false; }, SteadyNowMs);
    EXPECT_EQ(end, c.end);
    EXPECT_TRUE(ChildReaped(*child));
    if (c.end == ChildEnd::kEnded) {
      EXPECT_EQ(ChildExitCode(*child), c.exit_code);
    }
    EXPECT_TRUE(
        Eventually([&] { return exec_test::LiveMembersOfGroup(ChildProcessId(*child)).empty(); }));
  }
}

}  // namespace
}  // namespace tiloma
