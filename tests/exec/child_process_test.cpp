#include "exec/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>

#include "exec/process_tree.h"
#include "support/exec_test_support.h"

namespace tiloma {
namespace {

using exec_test::Eventually;
using exec_test::TempDir;
using exec_test::WriteFile;

std::unique_ptr<ChildProcess> StartShell(const std::string& script,
                                         const std::string& working_directory = "") {
  return StartChildWithArgs("/bin/sh", {"-c", script}, working_directory, true, true);
}

// Every line of standard output until the child no longer runs.
std::vector<std::string> AllLines(ChildProcess& child) {
  std::vector<std::string> lines;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    while (std::optional<std::string> line = ReadChildOutputLine(child))
      lines.push_back(*line);
    if (!ChildRunning(child))
      break;
    WaitChildActivity(child, 50);
  }
  return lines;
}

int ExitCodeOf(const std::string& script) {
  std::unique_ptr<ChildProcess> child = StartShell(script);
  if (!child)
    return -100;
  AllLines(*child);
  return ChildExitCode(*child);
}

TEST(ChildProcess, LineReaderDecodesBytesIntoLines) {
  struct Case {
    std::string printf_argument;  // as printf's format, in single quotes
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {R"(a\nb)", {"a", "b"}},
      {R"(a\n\nb\n)", {"a", "", "b"}},
      {R"(a\r\nb\r\n)", {"a\r", "b\r"}},
      {R"(\377x\n)", {" x"}},
      {R"(\200\277y)", {"  y"}},
      {R"(\360\237\230\200 ok\n)", {"😀 ok"}},
      {R"(\303\251t\303\251\n)", {"été"}},
      {R"(a\nb\360\237)", {"a", "b"}},  // a sequence cut off by the end of the stream is dropped
      {R"(\303)", {}},
      {R"(a\0b\n)", {"a b"}},
      {R"(\355\240\200\n)", {"\xEF\xBF\xBD"}},  // a lone surrogate cannot be UTF-8 text
      {R"(\303A\n)", {"Á"}},                    // continuation bytes give their low six bits
      {"", {}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ChildProcess> child = StartShell("printf '" + c.printf_argument + "'");
    ASSERT_TRUE(child);
    EXPECT_EQ(AllLines(*child), c.lines) << c.printf_argument;
    EXPECT_EQ(ChildExitCode(*child), 0);
  }
}

TEST(ChildProcess, PartialLineStaysInTheReaderUntilTheStreamEnds) {
  std::unique_ptr<ChildProcess> child = StartShell("printf x; exec sleep 30");
  ASSERT_TRUE(child);
  ASSERT_TRUE(Eventually([&] { return ChildOutputAvailable(*child) > 0; }));
  EXPECT_FALSE(ReadChildOutputLine(*child));
  EXPECT_TRUE(ChildRunning(*child));
  KillProcessTree(*child);
  EXPECT_EQ(AllLines(*child), std::vector<std::string>{"x"});
  EXPECT_FALSE(ReadChildOutputLine(*child));
  EXPECT_EQ(ChildExitCode(*child), 1);
}

TEST(ChildProcess, LongLineKeepsItsStartAndTheReaderGoesOn) {
  std::unique_ptr<ChildProcess> child =
      StartShell("head -c 300000 /dev/zero | tr '\\0' a; printf '\\nnext\\n'");
  ASSERT_TRUE(child);
  const std::vector<std::string> lines = AllLines(*child);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kMaxChildLineBytes, 'a'));
  EXPECT_EQ(lines[1], "next");
}

TEST(ChildProcess, ErrorTextIsTheFirstCompleteLineOfStandardError) {
  struct Case {
    std::string script;
    std::string error_line;
  };
  const Case cases[] = {
      {"printf 'first\\nsecond\\n' >&2", "first"},
      {"printf 'boom' >&2", ""},
      {"printf 'bo' >&2; sleep 0.05; printf 'om\\nx\\n' >&2", "boom"},
      {"true", ""},
      {"printf '\\n' >&2", ""},
      // More than a pipe holds: drained while it runs, so the child never blocks.
      {"printf 'big\\n' >&2; head -c 500000 /dev/zero >&2", "big"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ChildProcess> child = StartShell(c.script);
    ASSERT_TRUE(child);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ChildRunning(*child) && std::chrono::steady_clock::now() < until) {
      while (ReadChildOutputLine(*child)) {
      }
      DrainChildError(*child);
      WaitChildActivity(*child, 50);
    }
    ASSERT_FALSE(ChildRunning(*child)) << c.script;
    EXPECT_EQ(ReadChildErrorLine(*child), c.error_line) << c.script;
  }
}

TEST(ChildProcess, ExitCodeIsTheStatusOrOneForASignal) {
  struct Case {
    std::string script;
    int exit_code;
  };
  const Case cases[] = {
      {"true", 0},          {"exit 3", 3},        {"exit 255", 255}, {"kill -KILL $$", 1},
      {"kill -TERM $$", 1}, {"kill -SEGV $$", 1}, {"exit 1", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExitCodeOf(c.script), c.exit_code) << c.script;
}

TEST(ChildProcess, ChildKilledFromOutsideReportsExitCodeOne) {
  for (int signal : {SIGKILL, SIGTERM}) {
    std::unique_ptr<ChildProcess> child = StartShell("exec sleep 30");
    ASSERT_TRUE(child);
    EXPECT_EQ(ChildExitCode(*child), -1);
    EXPECT_FALSE(ChildReaped(*child));
    ASSERT_EQ(::kill(ChildProcessId(*child), signal), 0);
    AllLines(*child);
    EXPECT_TRUE(ChildReaped(*child));
    EXPECT_EQ(ChildExitCode(*child), 1) << signal;
  }
  std::unique_ptr<ChildProcess> child = StartShell("exec sleep 30");
  ASSERT_TRUE(child);
  KillChild(*child);
  AllLines(*child);
  EXPECT_EQ(ChildExitCode(*child), 1);
}

TEST(ChildProcess, ProgramThatCannotStartGivesNoChild) {
  TempDir dir;
  WriteFile(dir / "empty", "");
  ::chmod((dir / "empty").c_str(), 0755);
  WriteFile(dir / "not-executable", "#!/bin/sh\necho hi\n");
  ::chmod((dir / "not-executable").c_str(), 0644);
  for (const std::string& program :
       {std::string(), dir / "missing", dir.Path(), dir / "empty", dir / "not-executable"})
    EXPECT_FALSE(StartChild(program, "", "", true, true)) << program;
}

TEST(ChildProcess, ProgramThatFailsToExecuteExitsWithOne) {
  TempDir dir;
  WriteFile(dir / "garbage",
            "\x7f"
            "ELF not really\n");
  ::chmod((dir / "garbage").c_str(), 0755);
  std::unique_ptr<ChildProcess> child = StartChild(dir / "garbage", "", "", true, true);
  ASSERT_TRUE(child);
  EXPECT_EQ(AllLines(*child), std::vector<std::string>{});
  EXPECT_FALSE(ChildRunning(*child));
  EXPECT_EQ(ChildExitCode(*child), 1);
  EXPECT_EQ(ReadChildErrorLine(*child), "");
}

TEST(ChildProcess, ArgumentStringIsSplitIntoTheChildsArguments) {
  std::unique_ptr<ChildProcess> child =
      StartChild("/bin/sh", R"(-c "printf '%s\n' \"$0\" \"$1\"" "two words" "")", "", true, true);
  ASSERT_TRUE(child);
  EXPECT_EQ(AllLines(*child), (std::vector<std::string>{"two words", ""}));
}

TEST(ChildProcess, ChildStartsInTheWorkingDirectoryOrStaysWhereTheProgramIs) {
  TempDir dir;
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  std::unique_ptr<ChildProcess> child = StartShell("pwd", dir.Path());
  ASSERT_TRUE(child);
  EXPECT_EQ(AllLines(*child), std::vector<std::string>{dir.Path()});
  child = StartShell("pwd", dir / "gone");
  ASSERT_TRUE(child);
  EXPECT_EQ(AllLines(*child), std::vector<std::string>{here});
}

TEST(ChildProcess, ChildGetsNullInputCleanSignalsAndNoInheritedPipes) {
  // The parent ignores and blocks signals; the child must not inherit either.
  struct sigaction ignore {};
  struct sigaction old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR1, &ignore, &old_action);
  sigset_t block;
  sigset_t old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);

  std::unique_ptr<ChildProcess> child = StartShell(
      "readlink /proc/$$/fd/0; grep -E '^Sig(Blk|Ign)' /proc/$$/status; "
      "out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2); "
      "for f in /proc/$$/fd/*; do l=$(readlink $f); case ${f##*/} in 0|1|2) ;; *) "
      "[ \"$l\" = \"$out\" ] && echo leaked-output; [ \"$l\" = \"$err\" ] && echo leaked-error; "
      "case $l in *eventfd*) echo leaked-eventfd;; esac;; esac; done; cat");
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGUSR1, &old_action, nullptr);
  ASSERT_TRUE(child);
  const std::vector<std::string> lines = AllLines(*child);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "/dev/null");
  EXPECT_EQ(lines[1], "SigBlk:\t0000000000000000");
  // glibc keeps its own signals (32 up to SIGRTMIN, which no program can use) ignored across
  // posix_spawn; every other signal must be at its default.
  uint64_t glibc_internal = 0;
  for (int signal = 32; signal < SIGRTMIN; ++signal)
    glibc_internal |= uint64_t{1} << (signal - 1);
  ASSERT_TRUE(lines[2].starts_with("SigIgn:\t"));
  EXPECT_EQ(std::stoull(lines[2].substr(8), nullptr, 16) & ~glibc_internal, 0u) << lines[2];
  EXPECT_EQ(ChildExitCode(*child), 0);
}

TEST(ChildProcess, ChildLeadsAProcessGroupOfItsOwn) {
  std::unique_ptr<ChildProcess> child = StartShell("exec sleep 30");
  ASSERT_TRUE(child);
  std::optional<exec_test::ProcStat> stat = exec_test::ReadProcStat(ChildProcessId(*child));
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->Group, ChildProcessId(*child));
  EXPECT_NE(stat->Group, ::getpgrp());
  KillProcessTree(*child);
  EXPECT_TRUE(ChildReaped(*child));
}

TEST(ChildProcess, ClosingWithoutWaitingLeavesNoZombie) {
  const size_t zombies_before = exec_test::ZombieChildrenOfThisProcess();
  std::unique_ptr<ChildProcess> running =
      StartChildWithArgs("/bin/sh", {"-c", "sleep 1"}, "", false, false);
  std::unique_ptr<ChildProcess> ended = StartShell("true");
  ASSERT_TRUE(running);
  ASSERT_TRUE(ended);
  AllLines(*ended);
  EXPECT_TRUE(ChildRunning(*running));
  const pid_t detached = ChildProcessId(*running);
  CloseChild(running);
  // Its reaper waits for it (the thread names itself once it runs).
  EXPECT_TRUE(Eventually([] { return exec_test::OwnThreadCount() >= 1; }));
  CloseChild(ended);
  EXPECT_TRUE(Eventually([&] { return !exec_test::ReadProcStat(detached); }));
  EXPECT_TRUE(Eventually([] { return exec_test::OwnThreadCount() == 0; }));
  EXPECT_LE(exec_test::ZombieChildrenOfThisProcess(), zombies_before);
}

TEST(ChildProcess, ChildThatClosesItsOutputStillRunsUntilItEnds) {
  std::unique_ptr<ChildProcess> child = StartShell("exec >&-; sleep 0.3");
  ASSERT_TRUE(child);
  ASSERT_TRUE(Eventually([&] {
    ReadChildOutputLine(*child);
    return child->output.ended;
  }));
  EXPECT_TRUE(ChildRunning(*child));
  AllLines(*child);
  EXPECT_FALSE(ChildRunning(*child));
  EXPECT_EQ(ChildExitCode(*child), 0);
}

}  // namespace
}  // namespace tiloma
