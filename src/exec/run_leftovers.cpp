#include "exec/run_leftovers.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "base/unique_fd.h"
#include "exec/child_process.h"
#include "exec/orphan_reaper.h"
#include "exec/process_tree.h"

namespace tiloma {
namespace {

// A run that leaves more than this keeps the first ones by handle; the rest still go at the
// quit, as what we adopted, or with their group.
constexpr size_t kMaxKeptPerScript = 256;
constexpr int kGonePollMs = 10;

struct Kept {
  pid_t Pid = 0;
  UniqueFd Handle;
};

// What one script's runs left: the processes and the run groups they came from.
struct Leftovers {
  std::vector<Kept> Processes;
  std::vector<ProcessRef> Groups;  // the shells' pids (the group ids) and start times
};

struct LeftoverRegistry {
  std::mutex mutex;
  std::map<std::string, Leftovers> by_key;
};

LeftoverRegistry& Registry() {
  static auto* registry = new LeftoverRegistry;  // leaked: workers may still end at exit
  return *registry;
}

bool Ended(const Kept& kept) {
  pollfd fd{kept.Handle.Get(), POLLIN, 0};
  return ::poll(&fd, 1, 0) != 0;  // readable once it has exited; an error counts as gone
}

void Signal(const Kept& kept, int signal) {
  ::syscall(SYS_pidfd_send_signal, kept.Handle.Get(), signal, nullptr, 0);
}

// Adds to `into` a handle for each of `found` not held yet.
void Hold(std::vector<Kept>& into, const std::vector<ProcessRef>& found, size_t limit) {
  for (const ProcessRef& ref : found) {
    if (into.size() >= limit)
      return;
    const bool held = std::any_of(into.begin(), into.end(), [&](const Kept& kept) {
      return kept.Pid == ref.Pid && !Ended(kept);
    });
    if (held)
      continue;
    UniqueFd handle = OpenProcessHandle(ref.Pid, ref.Start);
    if (handle.Valid())
      into.push_back(Kept{ref.Pid, std::move(handle)});
  }
}

// Everything alive below the kept processes and in their groups, taken now: a job left behind
// may have started more since.
void TakeWhatTheyStarted(Leftovers& leftovers) {
  std::vector<pid_t> roots;
  for (const Kept& kept : leftovers.Processes)
    if (!Ended(kept))
      roots.push_back(kept.Pid);
  if (roots.empty())
    return;
  for (const ProcessRef& group : leftovers.Groups)
    Hold(leftovers.Processes, FindRunProcesses(roots, group.Pid, group.Start), SIZE_MAX);
}

// True once every kept process has ended, false when `limit_ms` passed first.
bool WaitEnded(const std::vector<Kept>& processes, int limit_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    if (std::all_of(processes.begin(), processes.end(), Ended))
      return true;
    if (std::chrono::steady_clock::now() >= until)
      return false;
    ::poll(nullptr, 0, kGonePollMs);
  }
}

void End(Leftovers leftovers) {
  for (int round = 0; round < 3 && !leftovers.Processes.empty(); ++round) {
    TakeWhatTheyStarted(leftovers);
    for (const Kept& kept : leftovers.Processes)
      Signal(kept, SIGTERM);
    if (!WaitEnded(leftovers.Processes, kKillGraceMs)) {
      for (const Kept& kept : leftovers.Processes)
        Signal(kept, SIGKILL);
      WaitEnded(leftovers.Processes, kKillReapWaitMs);
    }
    // What they started while they went is taken in the next round.
    std::erase_if(leftovers.Processes, [](const Kept& kept) { return Ended(kept); });
  }
}

}  // namespace

std::string ScriptLeftoverKey(const std::string& name, const std::string& command) {
  return name + '\n' + command;
}

void KeepRunLeftovers(const std::string& key, ChildProcess& shell) {
  const pid_t shell_pid = ChildProcessId(shell);
  if (shell_pid <= 0)
    return;
  // Once the shell has exited, everything of its run that still lives is a child of ours (it
  // was reparented to us, the subreaper) or below one: with no such child, nothing was left.
  if (IsChildSubreaper() && ChildrenOfUnknownOrigin().empty())
    return;
  const std::optional<uint64_t> shell_start = ProcessStartTime(shell_pid);
  if (!shell_start)
    return;
  std::vector<ProcessRef> found = FindRunProcesses({}, shell_pid, *shell_start);
  for (pid_t pid : FindEscapedDescendants(shell_pid, *shell_start)) {
    if (std::optional<uint64_t> start = ProcessStartTime(pid))
      found.push_back(ProcessRef{pid, *start});
  }
  if (found.empty())
    return;
  Leftovers kept;
  Hold(kept.Processes, found, kMaxKeptPerScript);
  if (kept.Processes.empty())
    return;
  kept.Groups.push_back(ProcessRef{shell_pid, *shell_start});
  LeftoverRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  Leftovers& into = registry.by_key[key];
  std::erase_if(into.Processes, [](const Kept& k) { return Ended(k); });
  for (Kept& k : kept.Processes) {
    if (into.Processes.size() < kMaxKeptPerScript)
      into.Processes.push_back(std::move(k));
  }
  into.Groups.push_back(kept.Groups.front());
}

void EndRunLeftovers(const std::string& key) {
  Leftovers leftovers;
  {
    LeftoverRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.by_key.find(key);
    if (it == registry.by_key.end())
      return;
    leftovers = std::move(it->second);
    registry.by_key.erase(it);
  }
  End(std::move(leftovers));
}

void EndAllRunLeftovers() {
  Leftovers all;
  {
    LeftoverRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    for (auto& [key, leftovers] : registry.by_key) {
      for (Kept& kept : leftovers.Processes)
        all.Processes.push_back(std::move(kept));
      all.Groups.insert(all.Groups.end(), leftovers.Groups.begin(), leftovers.Groups.end());
    }
    registry.by_key.clear();
  }
  Hold(all.Processes, FindAdoptedFromRuns(), SIZE_MAX);
  End(std::move(all));
  // What those left when they went was adopted meanwhile: once more, now that nothing of the
  // runs is there to start more.
  Leftovers adopted;
  Hold(adopted.Processes, FindAdoptedFromRuns(), SIZE_MAX);
  End(std::move(adopted));
}

}  // namespace tiloma
