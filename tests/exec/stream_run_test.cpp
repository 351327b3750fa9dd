/*
 * Runs shell commands as streams and checks how their output is cut into lines or, for plugins,
 * into blocks, and how input and exit code are handled. TakeAll plays the part of the main loop:
 * it polls, reads, then takes what is ready until the stream has ended. The sleeps in the scripts
 * force output to arrive in separate chunks.
 */
#include "exec/stream_run.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

#include "exec/child_process.h"

namespace tiloma {
namespace {

// The command is put between the quotes without escaping, so commands in these tests must not
// contain a double quote.
ShellInvocation Shell(const std::string& command) {
  ShellInvocation invocation;
  invocation.ShellCommand = command;
  invocation.Arguments = "-c \"" + command + "\"";
  return invocation;
}

// Reads the stream as the main loop would, taking each line as it comes, until it has ended.
std::vector<std::string> TakeAll(StreamRun& run) {
  std::vector<std::string> taken;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!run.Ended() && std::chrono::steady_clock::now() < until) {
    // Once the output descriptor is gone (negative), the loop waits on the exit descriptor
    // instead. The poll ends after a second at the latest, so the time limit above is checked even
    // if nothing happens.
    pollfd fd{run.OutputFd() >= 0 ? run.OutputFd() : run.ExitFd(), POLLIN, 0};
    ::poll(&fd, 1, 1000);
    run.ReadOutput();
    while (std::optional<std::string> line = run.TakeNewest())
      taken.push_back(*line);
  }
  return taken;
}

TEST(StreamRun, LinesAndBlocksComeWholeWhateverTheChunks) {
  struct Case {
    const char* name;
    std::string command;
    bool plugin;
    std::vector<std::string> lines;
  };
  // \303\251 is the UTF-8 form of é, cut after its first byte in the first case. The NUL and the
  // \377 each become a blank. In the last case two separators follow each other, and the empty
  // block between them is not delivered; T3 has no separator after it and comes at the end of the
  // stream.
  const Case cases[] = {
      {"a character cut between two writes",
       "printf '\\303'; sleep 0.1; printf '\\251t\\303\\251\\n'",
       false,
       {"\xC3\xA9t\xC3\xA9"}},
      {"the unfinished rest at the end",
       "printf 'one\\n'; sleep 0.1; printf 'rest'",
       false,
       {"one", "rest"}},
      {"bytes that are no text", "printf 'a\\000b\\377c\\n'", false, {"a b c"}},
      {"blocks, their separator with spaces or CR, empty lines left out",
       "printf 'T1\\n---\\nm1\\n~~~ \\n'; sleep 0.1; printf 'T2\\n\\n---\\nm2\\n~~~\\r\\n'; sleep "
       "0.1;"
       " printf '~~~\\nT3\\n'",
       true,
       {"T1\n---\nm1", "T2\n---\nm2", "T3"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<StreamRun> run = StreamRun::Start(Shell(c.command), c.plugin);
    ASSERT_TRUE(run) << c.name;
    EXPECT_EQ(TakeAll(*run), c.lines) << c.name;
    EXPECT_EQ(run->ExitCode(), 0) << c.name;
  }
}

TEST(StreamRun, ALongLineKeepsItsStartAndTheFirstLineIsTakenBeforeTheNewest) {
  std::unique_ptr<StreamRun> run = StreamRun::Start(
      Shell("printf '%300000s' '' | tr ' ' x; printf '\\nsecond\\nthird\\n'"), false);
  ASSERT_TRUE(run);
  const std::vector<std::string> lines = TakeAll(*run);
  ASSERT_FALSE(lines.empty());
  // The first line has 300000 characters and is cut to the limit, and its rest must not turn up as
  // a line of its own. Nothing is demanded of "second", since a newer line may replace it before
  // it is taken.
  EXPECT_EQ(lines.front().size(), kMaxChildLineBytes);
  EXPECT_EQ(lines.front().find_first_not_of('x'), std::string::npos);
  EXPECT_EQ(lines.back(), "third");
}

TEST(StreamRun, InputLinesAreWrittenWholeOrDroppedAndTheExitIsKept) {
  std::unique_ptr<StreamRun> run =
      StreamRun::Start(Shell("read a; read b; echo $a$b; exit 4"), false);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->WriteInputLine("1"));
  EXPECT_TRUE(run->WriteInputLine("2"));
  EXPECT_FALSE(run->WriteInputLine(std::string(8192, 'x')));  // more than a pipe takes whole
  // The script waits in its two reads until both lines are there, then prints them side by side.
  EXPECT_EQ(TakeAll(*run), std::vector<std::string>{"12"});
  EXPECT_EQ(run->ExitCode(), 4);
  EXPECT_FALSE(run->WriteInputLine("3"));  // it has ended
}

}  // namespace
}  // namespace tiloma
