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

#include "app/app.h"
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

// A headless app whose worker runs are started the way the refresh cycle starts them.
class WorkerHarness {
 public:
  WorkerHarness() : platform_(Options(folder_)), app_(platform_) { FillWorkerTexts(app_.strings); }

  App& app() { return app_; }
  HeadlessPlatform& platform() { return platform_; }
  const TempDir& folder() const { return folder_; }

  // Starts RunWorker on its own thread, with WorkerRunning and WorkerThread set as a run does.
  ThreadHandle Start(const ScriptEntry& script, bool dark_mode = false) {
    std::lock_guard lock(app_.state.StateLock);
    RunJob job{0, ++app_.MainItem().Run.Generation, script};
    job.DarkMode = dark_mode;
    app_.MainItem().Run.WorkerRunning = true;
    App& app = app_;
    ThreadHandle thread = StartThread(
        [&app, job = std::move(job)]() mutable { RunWorker(app, app.MainItem(), std::move(job)); });
    app_.MainItem().Run.WorkerThread = thread;
    app_.MainItem().Run.LastStartedWorker = thread;
    return thread;
  }

  // One whole run: start, wait for the posted result, wait for the thread to end.
  RunResult Run(const ScriptEntry& script, bool dark_mode = false) {
    ThreadHandle thread = Start(script, dark_mode);
    Event event = platform_.WaitEvent();
    WaitThread(thread, 60000);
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

  TempDir folder_;
  HeadlessPlatform platform_;
  App app_;
};

}  // namespace tiloma::exec_test
