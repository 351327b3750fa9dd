#include "exec/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/unique_fd.h"
#include "exec/child_process.h"
#include "exec/orphan_reaper.h"

namespace tiloma {
namespace {

constexpr auto kGonePollPause = std::chrono::milliseconds(5);
constexpr int kEscapedRounds = 3;

struct ProcessEntry {
  pid_t pid = 0;
  char state = '?';
  pid_t parent = 0;
  pid_t group = 0;
  uint64_t start = 0;
};

std::optional<ProcessEntry> ReadEntry(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.Valid())
    return std::nullopt;
  char text[1024];
  const ssize_t got = ::read(fd.Get(), text, sizeof text - 1);
  if (got <= 0)
    return std::nullopt;
  text[got] = '\0';
  // The name may hold spaces and parentheses: the fields start after the last ')'.
  const char* rest = nullptr;
  for (ssize_t i = got - 1; i >= 0; --i) {
    if (text[i] == ')') {
      rest = text + i + 1;
      break;
    }
  }
  if (rest == nullptr)
    return std::nullopt;
  ProcessEntry entry;
  entry.pid = pid;
  int parent = 0;
  int group = 0;
  unsigned long long start = 0;
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime cutime
  // cstime priority nice threads itrealvalue starttime
  if (std::sscanf(rest,
                  " %c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &entry.state, &parent, &group, &start) != 4)
    return std::nullopt;
  entry.parent = parent;
  entry.group = group;
  entry.start = start;
  return entry;
}

std::vector<ProcessEntry> AllProcesses() {
  std::vector<ProcessEntry> all;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr)
    return all;
  while (dirent* item = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(item->d_name, &end, 10);
    if (pid <= 0 || *end != '\0')
      continue;
    if (std::optional<ProcessEntry> entry = ReadEntry(static_cast<pid_t>(pid)))
      all.push_back(*entry);
  }
  ::closedir(dir);
  return all;
}

bool IsLive(const ProcessEntry& entry) {
  return entry.state != 'Z' && entry.state != 'X' && entry.state != 'x';
}

bool IsGone(pid_t pid) {
  std::optional<ProcessEntry> entry = ReadEntry(pid);
  return !entry || !IsLive(*entry);
}

// Waits up to `limit_ms` for every process of `pids` to end; true when they all have.
bool WaitGone(const std::vector<pid_t>& pids, int limit_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    if (std::all_of(pids.begin(), pids.end(), IsGone))
      return true;
    if (std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(kGonePollPause);
  }
}

void SignalEach(const std::vector<pid_t>& pids, int signal) {
  for (pid_t pid : pids)
    ::kill(pid, signal);
}

// TERM, a bound, KILL for what left the run's group, round after round while more turns up
// (a process is reparented to us only once its parent has died).
void StopEscapedDescendants(pid_t shell, uint64_t shell_start, std::vector<pid_t> termed) {
  for (int round = 0; round < kEscapedRounds; ++round) {
    const std::vector<pid_t> found = FindEscapedDescendants(shell, shell_start);
    if (found.empty())
      return;
    std::vector<pid_t> fresh;
    for (pid_t pid : found)
      if (std::find(termed.begin(), termed.end(), pid) == termed.end())
        fresh.push_back(pid);
    SignalEach(fresh, SIGTERM);
    termed.insert(termed.end(), fresh.begin(), fresh.end());
    if (fresh.empty() || !WaitGone(found, kKillGraceMs)) {
      SignalEach(found, SIGKILL);
      WaitGone(found, kKillReapWaitMs);
    }
  }
}

bool StartedSince(const ProcessEntry& entry, pid_t shell, uint64_t shell_start) {
  // Start times count in clock ticks; within the shell's own tick the pid tells which came
  // later (pids are handed out in rising order).
  return entry.start > shell_start || (entry.start == shell_start && entry.pid >= shell);
}

}  // namespace

UniqueFd OpenProcessHandle(pid_t pid, uint64_t start) {
  UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!handle.Valid())
    return handle;
  // Read after the open: the same start time says the handle is of that process, not of one
  // that took its pid meanwhile.
  std::optional<ProcessEntry> entry = ReadEntry(pid);
  if (!entry || entry->start != start || !IsLive(*entry))
    handle.Reset();
  return handle;
}

std::vector<ProcessRef> FindRunProcesses(const std::vector<pid_t>& roots, pid_t group,
                                         uint64_t group_start) {
  const pid_t self = ::getpid();
  const std::vector<ProcessEntry> all = AllProcesses();
  std::unordered_multimap<pid_t, const ProcessEntry*> children;
  for (const ProcessEntry& entry : all)
    children.emplace(entry.parent, &entry);
  std::vector<const ProcessEntry*> pending;
  std::unordered_set<pid_t> seen{self};
  for (const ProcessEntry& entry : all) {
    const bool root = std::find(roots.begin(), roots.end(), entry.pid) != roots.end();
    const bool member = entry.group == group && StartedSince(entry, group, group_start);
    if ((root || member) && seen.insert(entry.pid).second)
      pending.push_back(&entry);
  }
  std::vector<ProcessRef> found;
  while (!pending.empty()) {
    const ProcessEntry* entry = pending.back();
    pending.pop_back();
    if (IsLive(*entry) && entry->pid != group)
      found.push_back(ProcessRef{entry->pid, entry->start});
    const auto [begin, end] = children.equal_range(entry->pid);
    for (auto it = begin; it != end; ++it) {
      if (seen.insert(it->second->pid).second)
        pending.push_back(it->second);
    }
  }
  return found;
}

std::vector<ProcessRef> FindAdoptedFromRuns() {
  const pid_t own_group = ::getpgrp();
  std::vector<ProcessRef> found;
  for (const pid_t pid : ChildrenOfUnknownOrigin()) {
    std::optional<ProcessEntry> entry = ReadEntry(pid);
    if (entry && entry->group != own_group && IsLive(*entry))
      found.push_back(ProcessRef{entry->pid, entry->start});
  }
  return found;
}

std::optional<uint64_t> ProcessStartTime(pid_t pid) {
  std::optional<ProcessEntry> entry = ReadEntry(pid);
  if (!entry)
    return std::nullopt;
  return entry->start;
}

std::vector<pid_t> FindEscapedDescendants(pid_t shell, uint64_t shell_start) {
  const pid_t self = ::getpid();
  const pid_t own_group = ::getpgrp();
  const std::vector<ProcessEntry> all = AllProcesses();
  std::unordered_multimap<pid_t, const ProcessEntry*> children;
  for (const ProcessEntry& entry : all)
    children.emplace(entry.parent, &entry);

  // Roots: the shell, the members of its group, and what was reparented to us from the run.
  std::vector<const ProcessEntry*> pending;
  std::unordered_set<pid_t> seen;
  for (const ProcessEntry& entry : all) {
    const bool in_run_group = entry.group == shell || entry.pid == shell;
    // Start times count in clock ticks; within the shell's own tick the pid tells which came
    // later (pids are handed out in rising order).
    const bool started_later =
        entry.start > shell_start || (entry.start == shell_start && entry.pid > shell);
    // One in the group of another child of ours (another item's run, still going) is that
    // run's, not this one's.
    const bool orphan_of_run = entry.parent == self && entry.group != own_group && started_later &&
                               !IsOwnChild(entry.pid) &&
                               (entry.group == shell || !IsOwnChild(entry.group));
    if ((in_run_group || orphan_of_run) && entry.pid != self && seen.insert(entry.pid).second)
      pending.push_back(&entry);
  }
  std::vector<pid_t> escaped;
  while (!pending.empty()) {
    const ProcessEntry* entry = pending.back();
    pending.pop_back();
    if (entry->group != shell && entry->pid != shell && IsLive(*entry))
      escaped.push_back(entry->pid);
    const auto [begin, end] = children.equal_range(entry->pid);
    for (auto it = begin; it != end; ++it) {
      if (it->second->pid != self && seen.insert(it->second->pid).second)
        pending.push_back(it->second);
    }
  }
  return escaped;
}

void KillProcessTree(ChildProcess& child) {
  const pid_t shell = ChildProcessId(child);
  if (shell <= 0)
    return;
  // Read while the shell's zombie is still held: its start time tells which orphans are the run's.
  const std::optional<uint64_t> shell_start = ProcessStartTime(shell);
  // The group, not the pid: every command of the pipeline is a grandchild of the shell, and a
  // background job may outlive the shell itself.
  const bool shell_had_ended = ChildReaped(child);
  SignalChildGroup(child, SIGTERM);
  std::vector<pid_t> escaped;
  if (shell_start) {
    escaped = FindEscapedDescendants(shell, *shell_start);
    SignalEach(escaped, SIGTERM);
  }
  if (shell_had_ended) {
    // Only its background jobs are left, and nothing tells when they have ended: they get the
    // whole grace period.
    std::this_thread::sleep_for(std::chrono::milliseconds(kKillGraceMs));
  } else {
    WaitChildReaped(child, kKillGraceMs);
  }
  SignalChildGroup(child, SIGKILL);
  SignalEach(escaped, SIGKILL);
  // A process in uninterruptible sleep may take longer; the orphan reaper collects it once its
  // handle lets go.
  WaitChildReaped(child, kKillReapWaitMs);
  if (shell_start)
    StopEscapedDescendants(shell, *shell_start, std::move(escaped));
}

}  // namespace tiloma
