// Script execution: a whole worker run against a bare spawn, NormaliseOutput over growing
// texts, and the CPU the worker spends while a script sleeps.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "app/app.h"
#include "app/run_worker.h"
#include "exec/child_process.h"
#include "exec/output_normaliser.h"
#include "support/headless_platform.h"

namespace tiloma {
namespace {

// Home and Documents are the same folder here, and the config folder sits inside it under a fixed
// name, so every run of the benchmarks uses the same one.
HeadlessOptions BenchOptions() {
  HeadlessOptions options;
  const char* tmp = std::getenv("TMPDIR");
  options.Folders.Home = tmp != nullptr ? tmp : "/tmp";
  options.Folders.Config = options.Folders.Home + "/tiloma-bench-config";
  options.Folders.Documents = options.Folders.Home;
  return options;
}

// Sets just the command and the timeout; the other fields keep the defaults of ScriptEntry. Ten
// seconds is well above the longest script here, `sleep 1`.
ScriptEntry Script(const char* command, int64_t timeout_sec = 10) {
  ScriptEntry script;
  script.Command = command;
  script.TimeoutSec = timeout_sec;
  return script;
}

// RunWorker called on this thread, from its start to the posted result.
void RunOnce(App& app, HeadlessPlatform& platform, const ScriptEntry& script) {
  {
    // The inner braces release StateLock before RunWorker is called on this same thread, so the
    // lock is not held through the run.
    std::lock_guard lock(app.state.StateLock);
    app.MainItem().Run.WorkerRunning = true;
  }
  RunWorker(app, app.MainItem(), RunJob{0, 1, script});
  // Takes one event for each run. A run that posted nothing, or an event without a payload,
  // aborts, so that a failed run cannot pass for a fast one.
  std::optional<Event> event = platform.FetchEvent();
  if (!event || !event->Payload)
    std::abort();
  benchmark::DoNotOptimize(event);
}

// The platform and the App are built once, before the loop, so their setup is not timed and one
// App serves all the iterations.
void BM_RunWorker(benchmark::State& state, const char* command) {
  HeadlessPlatform platform(BenchOptions());
  App app(platform);
  const ScriptEntry script = Script(command);
  for (auto _ : state)
    RunOnce(app, platform, script);
}
// The work happens mostly in a child process, whose CPU time is not counted as this thread's;
// UseRealTime therefore reports and scales by the wall clock.
BENCHMARK_CAPTURE(BM_RunWorker, true, "true")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RunWorker, echo_hi, "echo hi")->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: posix_spawn of /bin/sh -c <command> and waitpid, nothing captured. "{ true\n}" is
// the command line a run of `true` really gives the shell; "( true )" the subshell it once was.
void BM_BareSpawnSh(benchmark::State& state, const char* shell_command) {
  // posix_spawn takes an array of pointers to non-const char, so the literals are copied into
  // writable arrays and a string.
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  std::string command = shell_command;
  char* argv[] = {sh, dash_c, command.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    // Null file actions and attributes leave the child with this process's own standard streams.
    // posix_spawn returns an error number, so anything but 0 is a failure.
    if (::posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) != 0)
      std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK_CAPTURE(BM_BareSpawnSh, true, "true")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareSpawnSh, subshell_true, "( true )")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareSpawnSh, group_true, "{ true\n}")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The child-process facility alone: start, collect, end; no worker, composition or event.
void BM_StartChild(benchmark::State& state, const char* shell_command) {
  for (auto _ : state) {
    // The child object lives for one iteration, so ending it is part of the measured time. The
    // loop below takes output and error text while the child runs, and throws the lines away.
    std::unique_ptr<ChildProcess> child =
        StartChildWithArgs("/bin/sh", {"-c", shell_command}, "", true, true);
    if (!child)
      std::abort();
    while (ChildRunning(*child)) {
      TakeChildOutputLines(*child, [](std::string_view) { return true; });
      DrainChildError(*child);
      WaitChildActivity(*child, 15);
    }
  }
}
BENCHMARK_CAPTURE(BM_StartChild, group_true, "{ true\n}")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The seed is fixed, so the same arguments give the same text each time. It is a single line of
// words without a newline.
std::string OutputText(size_t bytes, bool escapes) {
  std::mt19937 random(1);
  const std::string words[] = {"cpu", "42%", "load", "1.23", "  ", "\t", "ok", "|"};
  std::string text;
  while (text.size() < bytes) {
    // With `escapes` set, about one word in four gets a colour sequence before it. Without it the
    // first test stops early and draws no number, so the two variants hold different word
    // sequences.
    if (escapes && random() % 4 == 0)
      text += "\x1b[1;3" + std::to_string(random() % 8) + "m";
    text += words[random() % std::size(words)];
    text += ' ';
  }
  // The last word may overshoot, so the text is cut to exactly `bytes`; the cut can fall inside a
  // word or an escape sequence.
  text.resize(bytes);
  return text;
}

void BM_NormaliseOutput(benchmark::State& state) {
  const std::string text = OutputText(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(NormaliseOutput(text, 1, ""));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
// Three sizes times two escape settings make six runs, from 1,024 bytes to 1,048,576.
BENCHMARK(BM_NormaliseOutput)
    ->ArgsProduct({{1 << 10, 64 << 10, 1 << 20}, {0, 1}})
    ->ArgNames({"bytes", "escapes"})
    ->Unit(benchmark::kMicrosecond);

// Adds user and system time over all threads of this process. For example, 1 s and 0 s with
// 250,000 us and 50,000 us give 1.3.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU of this process (the worker, not the child) while the script sleeps 1 s.
void BM_WorkerCpuWhileScriptSleeps(benchmark::State& state) {
  HeadlessPlatform platform(BenchOptions());
  App app(platform);
  const ScriptEntry script = Script("sleep 1");
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    RunOnce(app, platform, script);
    // Sums the differences only, so the CPU used to build the platform and the App stays out.
    cpu += ProcessCpuSeconds() - before;
  }
  // Turns seconds into milliseconds for each run: 0.006 s over 3 iterations gives 2.
  state.counters["cpu_ms_per_run"] =
      benchmark::Counter(cpu * 1000 / static_cast<double>(state.iterations()));
}
// Each iteration sleeps for a second, so the count is fixed at three instead of being left to the
// library to raise.
BENCHMARK(BM_WorkerCpuWhileScriptSleeps)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tiloma

BENCHMARK_MAIN();
