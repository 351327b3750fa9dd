#include "exec/supervision.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tiloma
