#pragma once

// Helpers for the script-execution tests: temporary folders, what /proc says about processes,
// fds and threads, and a worker run on a headless app.

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/loop_run_start.h"
#include "app/run_worker.h"
#include "exec/orphan_reaper.h"
#include "exec/run_records.h"
#include "exec/thread_facility.h"
#include "support/headless_app.h"
#include "support/headless_platform.h"

namespace tiloma::exec_test {

using ::tiloma::testing::Eventually;
using ::tiloma::testing::ReadFile;
using ::tiloma::testing::ReadProcFile;
using ::tiloma::testing::TempDir;
using ::tiloma::testing::WriteFile;

struct ProcStat {
  pid_t Pid = 0;
  char State = '?';
  pid_t ParentPid = 0;
  pid_t Group = 0;
};

inline std::optional<ProcStat> ReadProcStat(pid_t pid) {
  const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = text.rfind(')');
  if (close == std::string::npos)
    return std::nullopt;
  std::istringstream rest(text.substr(close + 1));
  ProcStat stat;
  stat.Pid = pid;
  rest >> stat.State >> stat.ParentPid >> stat.Group;
  return rest ? std::optional<ProcStat>(stat) : std::nullopt;
}

inline std::vector<ProcStat> AllProcesses() {
  std::vector<ProcStat> found;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr)
    return found;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid > 0 && *end == '\0') {
      if (auto stat = ReadProcStat(static_cast<pid_t>(pid)))
        found.push_back(*stat);
    }
  }
  ::closedir(dir);
  return found;
}

// Processes of a group that still live (zombies have ended; their parent collects them).
inline std::vector<pid_t> LiveMembersOfGroup(pid_t group) {
  std::vector<pid_t> members;
  for (const ProcStat& stat : AllProcesses())
    if (stat.Group == group && stat.State != 'Z' && stat.State != 'X')
      members.push_back(stat.Pid);
  return members;
}

inline size_t ZombieChildrenOfThisProcess() {
  size_t count = 0;
  for (const ProcStat& stat : AllProcesses())
    if (stat.ParentPid == ::getpid() && stat.State == 'Z')
      ++count;
  return count;
}

inline size_t EntriesIn(const std::string& folder) {
  size_t count = 0;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator(folder, ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored))
    ++count;
  return count;
}

inline size_t OpenFdCount() {
  return EntriesIn("/proc/self/fd");
}
// Threads of this process that the thread facility started.
inline size_t OwnThreadCount() {
  size_t count = 0;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    if (ReadFile(it->path().string() + "/comm").starts_with("tiloma-"))
      ++count;
  }
  return count;
}

// Resident memory of this process in bytes.
inline size_t ResidentBytes() {
  std::ifstream in("/proc/self/statm");
  size_t total = 0;
  size_t resident = 0;
  in >> total >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// The English texts the worker uses.
inline void FillWorkerTexts(StringTable& strings) {
  strings.Texts["152"] = "Timed out after ";
  strings.Texts["153"] = "Exit ";
  strings.Texts["157"] = "Exec failed";
  strings.Texts["158"] = "(no command";
}

inline ScriptEntry InlineScript(std::string command, int64_t timeout_sec = 10) {
  ScriptEntry script;
  script.Name = "test";
  script.Command = std::move(command);
  script.IntervalSec = 60;
  script.TimeoutSec = timeout_sec;
  return script;
}

// The orphan reaper as the program runs it, on a loop of its own that is served while a test
// waits for a condition: children that nobody waits for are collected there as they end.
class ReaperLoop {
 public:
  ReaperLoop() : platform_(HeadlessOptions{}), reaper_(platform_) {}
  bool Active() const { return reaper_.Active(); }
  bool Eventually(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      platform_.ServeWatches(0);
      if (condition())
        return true;
      if (std::chrono::steady_clock::now() > until)
        return false;
      platform_.ServeWatches(5);
    }
  }

 private:
  HeadlessPlatform platform_;
  OrphanReaper reaper_;
};

// The two kinds of an interval run: a worker on a thread of its own (the desktop), and a run
// on the main loop (the bar modes, App::RunsOnLoop).
enum class RunKind { kThread, kLoop };

inline std::string RunKindName(const ::testing::TestParamInfo<RunKind>& info) {
  return info.param == RunKind::kThread ? "Thread" : "Loop";
}

// A headless app whose runs are started the way the refresh cycle starts them, of either kind.
class WorkerHarness {
 public:
  explicit WorkerHarness(RunKind kind = RunKind::kThread)
      : kind_(kind), platform_(Options(folder_)), app_(platform_) {
    FillWorkerTexts(app_.strings);
    UseStrings(app_, app_.strings);
    app_.RunsOnLoop = kind == RunKind::kLoop;
  }

  App& app() { return app_; }
  HeadlessPlatform& platform() { return platform_; }
  const TempDir& folder() const { return folder_; }
  RunKind kind() const { return kind_; }

  // Starts a run with WorkerRunning (and a worker's WorkerThread) set as StartRun sets them:
  // RunWorker on its own thread, or a run on the loop, which the harness's waits serve.
  void Start(const ScriptEntry& script, bool dark_mode = false) {
    int64_t generation;
    {
      std::lock_guard lock(app_.state.StateLock);
      generation = ++app_.MainItem().Run.Generation;
    }
    RunJob job{0, generation, script};
    job.DarkMode = dark_mode;
    Start(std::move(job));
  }
  void Start(RunJob job) {
    TrayItem& item = app_.MainItem();
    {
      std::lock_guard lock(app_.state.StateLock);
      item.Run.WorkerRunning = true;
    }
    app_.RunsInFlight.fetch_add(1);
    if (kind_ == RunKind::kLoop) {
      StartLoopRun(app_, item, std::move(job));
      return;
    }
    std::lock_guard lock(app_.state.StateLock);
    App& app = app_;
    thread_ = StartThread([&app, record = item.RunShared, job = std::move(job)]() mutable {
      RunWorker(app, std::move(record), std::move(job));
    });
    item.Run.WorkerThread = thread_;
    item.Run.LastStartedWorker = thread_;
  }

  // The next event that is not a tick of a run on the loop (those are handed to it, as the
  // event loop does); with `wait` false, none when nothing is there now.
  std::optional<Event> NextEvent(bool wait = true) {
    for (;;) {
      std::optional<Event> event =
          wait ? std::optional<Event>(platform_.WaitEvent()) : platform_.FetchEvent();
      if (!event || event->Kind != EventKind::kTimerTick || !LoopRunTick(app_, *event))
        return event;
    }
  }

  // True once the run is over: its thread has ended, or the loop holds it no more.
  bool RunEnded() {
    if (kind_ == RunKind::kThread)
      return WaitThread(thread_, 60000);
    return app_.LoopRuns.empty();
  }

  // Shutdown as the app meets it during a run: ShuttingDown is set, and the run stops (a worker
  // sees the flag, the loop's runs are stopped as ShutDown stops them). True once it is done.
  bool ShutDownDuringRun() {
    {
      std::lock_guard lock(app_.state.StateLock);
      app_.state.ShuttingDown = true;
    }
    if (kind_ == RunKind::kLoop)
      StopLoopRuns(app_);
    return RunEnded();
  }

  // One whole run: start, wait for the posted result, wait for the run to end.
  RunResult Run(const ScriptEntry& script, bool dark_mode = false) {
    Start(script, dark_mode);
    Event event = *NextEvent();
    RunEnded();
    if (event.Kind != EventKind::kRunResult || !event.Payload)
      return RunResult{-1, -1, "<no result>", -99, -99, -99, -1};
    return *std::static_pointer_cast<RunResult>(event.Payload);
  }

 private:
  static HeadlessOptions Options(const TempDir& folder) {
    HeadlessOptions options;
    options.Folders.Home = folder.Path();
    options.Folders.Config = folder.Path() + "/config";
    options.Folders.Documents = folder.Path() + "/Documents";
    return options;
  }

  RunKind kind_;
  ThreadHandle thread_ = kNoThread;
  TempDir folder_;
  HeadlessPlatform platform_;
  App app_;
};

}  // namespace tiloma::exec_test
