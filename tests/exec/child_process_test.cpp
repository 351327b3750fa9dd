#include "exec/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <sstream>

#include "exec/process_tree.h"
#include "exec/spawn_program.h"
#include "support/exec_test_support.h"

namespace tiloma {
namespace {

using exec_test::Eventually;
using exec_test::TempDir;
using exec_test::WriteFile;

std::unique_ptr<ChildProcess> StartShell(const std::string& script,
                                         const std::string& working_directory = "",
                                         ChildStart how = {}) {
  return StartChildWithArgs("/bin/sh", {"-c", script}, working_directory, true, true, how);
}

// The three ways a child starts: through posix_spawn, made by a thread that waits for its
// exec, and made without waiting (the loop's runs), which must all give the same child.
struct StartKind {
  const char* name;
  ChildStart how;
};
const StartKind kStartKinds[] = {
    {"Spawned", ChildStart{}},
    {"Waited", ChildStart{true, true}},
    {"Unwaited", ChildStart{true, true, -1, nullptr, true}},
};

void PrintTo(const StartKind& kind, std::ostream* out) {
  *out << kind.name;
}

class ChildStartKind : public ::testing::TestWithParam<StartKind> {
 protected:
  std::unique_ptr<ChildProcess> Shell(const std::string& script,
                                      const std::string& working_directory = "") {
    return StartShell(script, working_directory, GetParam().how);
  }
};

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

TEST_P(ChildStartKind, ProgramThatFailsToExecuteExitsWithOne) {
  TempDir dir;
  WriteFile(dir / "garbage",
            "\x7f"
            "ELF not really\n");
  ::chmod((dir / "garbage").c_str(), 0755);
  std::unique_ptr<ChildProcess> child =
      StartChildWithArgs(dir / "garbage", {}, "", true, true, GetParam().how);
  ASSERT_TRUE(child);
  EXPECT_EQ(AllLines(*child), std::vector<std::string>{});
  EXPECT_FALSE(ChildRunning(*child));
  EXPECT_EQ(ChildExitCode(*child), 1);
  EXPECT_EQ(ReadChildErrorLine(*child), "");
  // Only a start that did not wait learns why afterwards; the others knew at once.
  EXPECT_EQ(ChildStartError(*child), GetParam().how.Unwaited && StartsUnwaited() ? ENOEXEC : 0);
}

// A start that does not wait cannot say at once that the program is missing: its child ends as
// one that could not be executed, and says why.
TEST(ChildProcess, UnwaitedStartOfAMissingProgramEndsWithItsError) {
  if (!StartsUnwaited())
    GTEST_SKIP() << "starts wait for the exec in this build";
  TempDir dir;
  std::unique_ptr<ChildProcess> child = StartChildWithArgs(
      dir / "missing", {}, "", true, true, ChildStart{true, true, -1, nullptr, true});
  ASSERT_TRUE(child);
  EXPECT_EQ(AllLines(*child), std::vector<std::string>{});
  EXPECT_EQ(ChildExitCode(*child), 1);
  EXPECT_EQ(ChildStartError(*child), ENOENT);
  EXPECT_FALSE(IsStartableProgram(dir / "missing"));
}

TEST(ChildProcess, ArgumentStringIsSplitIntoTheChildsArguments) {
  std::unique_ptr<ChildProcess> child =
      StartChild("/bin/sh", R"(-c "printf '%s\n' \"$0\" \"$1\"" "two words" "")", "", true, true);
  ASSERT_TRUE(child);
  EXPECT_EQ(AllLines(*child), (std::vector<std::string>{"two words", ""}));
}

TEST_P(ChildStartKind, ChildStartsInTheWorkingDirectoryOrStaysWhereTheProgramIs) {
  TempDir dir;
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  std::unique_ptr<ChildProcess> child = Shell("pwd", dir.Path());
  ASSERT_TRUE(child);
  EXPECT_EQ(AllLines(*child), std::vector<std::string>{dir.Path()});
  child = Shell("pwd", dir / "gone");
  ASSERT_TRUE(child);
  EXPECT_EQ(AllLines(*child), std::vector<std::string>{here});
}

TEST_P(ChildStartKind, ChildGetsNullInputCleanSignalsAndNoInheritedPipes) {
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

  std::unique_ptr<ChildProcess> child = Shell(
      // The shell reads its own status without forking: while it waits for a child it blocks
      // signals for a moment itself.
      "readlink /proc/$$/fd/0; while read -r k v; do case $k in SigBlk:|SigIgn:) "
      "printf '%s\\t%s\\n' \"$k\" \"$v\";; esac; done < /proc/$$/status; "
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

TEST_P(ChildStartKind, ChildLeadsAProcessGroupOfItsOwn) {
  std::unique_ptr<ChildProcess> child = Shell("exec sleep 30");
  ASSERT_TRUE(child);
  std::optional<exec_test::ProcStat> stat = exec_test::ReadProcStat(ChildProcessId(*child));
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->Group, ChildProcessId(*child));
  EXPECT_NE(stat->Group, ::getpgrp());
  KillProcessTree(*child);
  EXPECT_TRUE(ChildReaped(*child));
}

// A tree stopped the moment it started (a quit, a timeout of 0) takes the child with it even if
// the child has not run yet: its group exists when the start returns.
TEST_P(ChildStartKind, TreeStoppedRightAfterTheStartTakesTheChild) {
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<ChildProcess> child = Shell("exec sleep 30");
    ASSERT_TRUE(child);
    const pid_t pid = ChildProcessId(*child);
    KillProcessTree(*child);
    EXPECT_TRUE(ChildReaped(*child)) << i;
    CloseChild(child);
    EXPECT_FALSE(exec_test::ReadProcStat(pid)) << i;
  }
}

// Let go of before it has run: the child must not run on in memory that is gone, and what it
// was to run still runs or is stopped, never half-started.
TEST_P(ChildStartKind, HandleClosedAtOnceLeavesNothingBroken) {
  exec_test::ReaperLoop reaper;
  std::vector<pid_t> pids;
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<ChildProcess> child = Shell("exit 0");
    ASSERT_TRUE(child);
    pids.push_back(ChildProcessId(*child));
    CloseChild(child);
  }
  EXPECT_TRUE(reaper.Eventually([&] {
    return std::none_of(pids.begin(), pids.end(),
                        [](pid_t pid) { return exec_test::ReadProcStat(pid).has_value(); });
  }));
}

// A click's program signals its end; a run's shell does not (its thread watches it), so the
// reaper watches the end of one that was let go while it ran.
TEST(ChildProcess, ClosingWithoutWaitingLeavesNoZombie) {
  const struct {
    const char* name;
    ChildStart how;
  } cases[] = {
      {"a program of our group", ChildStart{false, false}},
      {"a run's shell", ChildStart{true, true}},
      {"a run's shell started without waiting", ChildStart{true, true, -1, nullptr, true}},
  };
  for (const auto& c : cases) {
    exec_test::ReaperLoop reaper;
    const size_t zombies_before = exec_test::ZombieChildrenOfThisProcess();
    std::unique_ptr<ChildProcess> running =
        StartChildWithArgs("/bin/sh", {"-c", "sleep 1"}, "", false, false, c.how);
    std::unique_ptr<ChildProcess> ended =
        StartChildWithArgs("/bin/sh", {"-c", "true"}, "", true, true, c.how);
    ASSERT_TRUE(running) << c.name;
    ASSERT_TRUE(ended) << c.name;
    AllLines(*ended);
    EXPECT_TRUE(ChildRunning(*running)) << c.name;
    const pid_t detached = ChildProcessId(*running);
    CloseChild(running);
    CloseChild(ended);
    // The orphan reaper collects it on its loop when it ends; no thread waits for it.
    EXPECT_EQ(exec_test::OwnThreadCount(), 0u) << c.name;
    EXPECT_TRUE(reaper.Eventually([&] { return !exec_test::ReadProcStat(detached); })) << c.name;
    EXPECT_LE(exec_test::ZombieChildrenOfThisProcess(), zombies_before) << c.name;
  }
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

// Descriptors a launcher or a desktop session left open, without close-on-exec.
class InheritedDescriptors {
 public:
  explicit InheritedDescriptors(std::vector<int> numbers) : numbers_(std::move(numbers)) {
    const int file = ::open((dir_ / "secret.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    for (int number : numbers_)
      ok_ = ok_ && file >= 0 && ::dup2(file, number) == number;
    if (file >= 0)
      ::close(file);
  }
  ~InheritedDescriptors() {
    for (int number : numbers_)
      ::close(number);
  }
  bool Ok() const { return ok_; }

 private:
  TempDir dir_;
  std::vector<int> numbers_;
  bool ok_ = true;
};

TEST_P(ChildStartKind, ChildSeesOnlyItsStandardDescriptors) {
  InheritedDescriptors inherited({9, 250});
  ASSERT_TRUE(inherited.Ok());
  ASSERT_EQ(::fcntl(9, F_GETFD), 0);  // not close-on-exec
  TempDir out;
  const std::string listing_file = out / "fds";
  for (bool capture : {true, false}) {
    std::unique_ptr<ChildProcess> child =
        StartChildWithArgs("/bin/sh", {"-c", "ls -l /proc/self/fd > '" + listing_file + "'"}, "",
                           capture, capture, GetParam().how);
    ASSERT_TRUE(child);
    AllLines(*child);
    ASSERT_TRUE(WaitChildReaped(*child, 30000));
    std::istringstream listing(exec_test::ReadFile(listing_file));
    std::set<std::string> fds;
    std::string line;
    while (std::getline(listing, line)) {
      const size_t arrow = line.find(" -> ");
      if (arrow == std::string::npos)
        continue;
      const std::string before = line.substr(0, arrow);
      const std::string fd = before.substr(before.rfind(' ') + 1);
      const std::string target = line.substr(arrow + 4);
      // The listing's own directory is the one more that ls opens itself.
      if (!(target.starts_with("/proc/") && target.ends_with("/fd")))
        fds.insert(fd);
    }
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"})) << "captured: " << capture;
  }
}

TEST(ChildProcess, ChildWritesToBlockingPipes) {
  // A non-blocking standard output would make a fast writer fail with EAGAIN.
  std::unique_ptr<ChildProcess> child = StartShell(
      "for n in 1 2; do while read -r k v; do [ \"$k\" = flags: ] && echo \"$v\"; done "
      "< /proc/$$/fdinfo/$n; done; head -c 1000000 /dev/zero | tr '\\0' a; echo; echo wrote");
  ASSERT_TRUE(child);
  const std::vector<std::string> lines = AllLines(*child);
  ASSERT_EQ(lines.size(), 4u);
  for (int stream = 0; stream < 2; ++stream)
    EXPECT_EQ(std::stoul(lines[stream], nullptr, 8) & O_NONBLOCK, 0u) << "fd " << stream + 1;
  EXPECT_EQ(lines[3], "wrote");
  EXPECT_EQ(ChildExitCode(*child), 0);
}

TEST(ChildProcess, DeclinedOutputIsDrainedToItsEnd) {
  // 40 MB after the first line: drained without being kept, so the child finishes.
  std::unique_ptr<ChildProcess> child =
      StartShell("echo first; head -c 40000000 /dev/zero; echo; echo last");
  ASSERT_TRUE(child);
  std::vector<std::string> taken;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ChildRunning(*child) && std::chrono::steady_clock::now() < until) {
    TakeChildOutputLines(*child, [&taken](std::string_view line) {
      taken.emplace_back(line);
      return false;
    });
    WaitChildActivity(*child, 50);
  }
  EXPECT_FALSE(ChildRunning(*child));
  EXPECT_EQ(taken, std::vector<std::string>{"first"});
  EXPECT_EQ(ChildExitCode(*child), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChildStartKind, ::testing::ValuesIn(kStartKinds),
                         [](const ::testing::TestParamInfo<StartKind>& kind) {
                           return std::string(kind.param.name);
                         });

}  // namespace
}  // namespace tiloma
