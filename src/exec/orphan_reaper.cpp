#include "exec/orphan_reaper.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tiloma {
namespace {

// A zombie in our own process group may be a child that the toolkit waits for (GLib's launcher
// collects its helper at once, and takes ECHILD calmly): it is left alone this long, then
// taken as an orphan (what a click's program left, a program a link opened that forked to
// stay in the background).
constexpr auto kForeignZombieGrace = std::chrono::milliseconds(100);

using Clock = std::chrono::steady_clock;

struct ChildRegistry {
  std::mutex mutex;
  std::unordered_set<pid_t> owned;
  std::unordered_set<pid_t> released;
  std::unordered_map<pid_t, Clock::time_point> foreign;  // zombies of our group, first seen
  bool subreaper = false;
};

ChildRegistry& Registry() {
  // Leaked on purpose: children may be released during static destruction.
  static auto* registry = new ChildRegistry;
  return *registry;
}

// The active reaper's wake counter; written by the SIGCHLD handler, so an atomic and no lock.
std::atomic<int> g_wake_fd{-1};
struct sigaction g_previous_action {};

// The wake counter, made once and never closed: a handler that read the descriptor just
// before a reaper went never writes into a descriptor that was closed and reused meanwhile.
int TheWakeFd() {
  static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

void Wake() {
  const int fd = g_wake_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
  }
}

void OnChildSignal(int) {
  const int saved = errno;
  Wake();
  errno = saved;
}

void AppendPids(const char* path, std::vector<pid_t>& pids) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  const char* at = text.c_str();
  char* end = nullptr;
  for (long pid = std::strtol(at, &end, 10); end != at; pid = std::strtol(at, &end, 10)) {
    pids.push_back(static_cast<pid_t>(pid));
    at = end;
  }
}

// Every child of this process, whichever thread started it (each thread has its own list).
std::vector<pid_t> ChildrenOfThisProcess() {
  std::vector<pid_t> pids;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr)
    return pids;
  while (dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.')
      continue;
    const std::string path = std::string("/proc/self/task/") + task->d_name + "/children";
    AppendPids(path.c_str(), pids);
  }
  ::closedir(tasks);
  return pids;
}

// The children of the main thread: what we adopted (an orphan goes to the first living thread,
// and the main thread lives as long as the program) and what threads that have ended started.
std::vector<pid_t> MainThreadChildren() {
  static const std::string main_list =
      "/proc/self/task/" + std::to_string(::getpid()) + "/children";
  std::vector<pid_t> children;
  AppendPids(main_list.c_str(), children);
  return children;
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

void Collect(pid_t pid) {
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
}

}  // namespace

bool BecomeChildSubreaper() {
  ChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  if (!registry.subreaper)
    registry.subreaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
  return registry.subreaper;
}

pid_t StartOwnChild(const std::function<pid_t()>& spawn) {
  ChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  const pid_t pid = spawn();
  if (pid > 0)
    registry.owned.insert(pid);
  return pid;
}

pid_t StartReleasedChild(const std::function<pid_t()>& spawn) {
  ChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  const pid_t pid = spawn();
  if (pid > 0)
    registry.released.insert(pid);
  return pid;
}

void ForgetOwnChild(pid_t pid) {
  ChildRegistry& registry = Registry();
  {
    std::lock_guard lock(registry.mutex);
    registry.owned.erase(pid);
    registry.released.erase(pid);
  }
}

void ReleaseOwnChild(pid_t pid) {
  ChildRegistry& registry = Registry();
  {
    std::lock_guard lock(registry.mutex);
    if (registry.owned.erase(pid) != 0)
      registry.released.insert(pid);
  }
  Wake();  // it may have ended already: its signal found it owned
}

bool IsOwnChild(pid_t pid) {
  ChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  return registry.owned.count(pid) != 0 || registry.released.count(pid) != 0;
}

bool IsChildSubreaper() {
  ChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  return registry.subreaper;
}

std::vector<pid_t> ChildrenOfUnknownOrigin() {
  ChildRegistry& registry = Registry();
  // The other threads' lists hold the children they started themselves.
  std::vector<pid_t> children = MainThreadChildren();
  std::lock_guard lock(registry.mutex);
  std::erase_if(children, [&registry](pid_t pid) {
    return registry.owned.count(pid) != 0 || registry.released.count(pid) != 0;
  });
  return children;
}

int CollectEndedChildren() {
  ChildRegistry& registry = Registry();
  // One call answers the usual wake: a run's shell that its owner collected meanwhile.
  siginfo_t any{};
  const bool waiting_foreign = [&] {
    std::lock_guard lock(registry.mutex);
    return !registry.foreign.empty();
  }();
  if (!waiting_foreign &&
      (::waitid(P_ALL, 0, &any, WEXITED | WNOHANG | WNOWAIT) != 0 || any.si_pid == 0))
    return -1;
  const pid_t own_group = ::getpgrp();
  const auto now = Clock::now();
  std::unordered_map<pid_t, Clock::time_point> still_foreign;
  int next_ms = -1;
  // Under the lock: a child started meanwhile is registered before it can be looked at.
  std::lock_guard lock(registry.mutex);
  // Where an ended child that is nobody's can be: the main thread's list, or a released one
  // (another thread starts owned and released children only). Every thread's list is read
  // only when the child the kernel reported is in none of these, so a wake for a run's shell
  // costs one list, not one a thread.
  std::vector<pid_t> candidates = MainThreadChildren();
  candidates.insert(candidates.end(), registry.released.begin(), registry.released.end());
  for (const auto& [pid, since] : registry.foreign)
    candidates.push_back(pid);
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  if (any.si_pid > 0 && registry.owned.count(any.si_pid) == 0 &&
      !std::binary_search(candidates.begin(), candidates.end(), any.si_pid))
    candidates = ChildrenOfThisProcess();
  for (const pid_t pid : candidates) {
    if (registry.owned.count(pid) != 0 || !HasEnded(pid))
      continue;
    if (registry.released.erase(pid) == 0 && ::getpgid(pid) == own_group) {
      const auto seen = registry.foreign.find(pid);
      const auto since = seen == registry.foreign.end() ? now : seen->second;
      const auto left = kForeignZombieGrace - (now - since);
      if (left > Clock::duration::zero()) {
        still_foreign.emplace(pid, since);
        const auto left_ms =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        next_ms = next_ms < 0 ? left_ms : std::min(next_ms, left_ms);
        continue;
      }
    }
    Collect(pid);
  }
  registry.foreign = std::move(still_foreign);
  return next_ms;
}

OrphanReaper::OrphanReaper(Platform& platform) {
  const int wake = TheWakeFd();
  if (wake < 0)
    return;
  int expected = -1;
  if (!g_wake_fd.compare_exchange_strong(expected, wake))
    return;  // another reaper is active
  wake_read_ = wake;
  platform_ = &platform;
  struct sigaction action {};
  action.sa_handler = &OnChildSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &action, &g_previous_action);
  active_ = true;
  wake_watch_ = FdWatch(platform, wake_read_, [this] { Collect(); });
  Collect();  // what ended before we watched
}

OrphanReaper::~OrphanReaper() {
  if (!active_)
    return;
  grace_watch_.Reset();
  wake_watch_.Reset();
  ::sigaction(SIGCHLD, &g_previous_action, nullptr);
  g_wake_fd.store(-1);
}

void OrphanReaper::Collect() {
  uint64_t wakes = 0;
  [[maybe_unused]] const ssize_t woken = ::read(wake_read_, &wakes, sizeof wakes);
  if (grace_timer_.Valid()) {
    uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t got =
        ::read(grace_timer_.Get(), &expirations, sizeof expirations);
  }
  const int next_ms = CollectEndedChildren();
  // Made the first time a zombie of our group waits (a bar module never has one).
  if (next_ms >= 0 && !grace_timer_.Valid()) {
    grace_timer_.Reset(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (grace_timer_.Valid())
      grace_watch_ = FdWatch(*platform_, grace_timer_.Get(), [this] { Collect(); });
  }
  if (next_ms >= 0 && grace_timer_.Valid()) {
    itimerspec due{};
    due.it_value.tv_sec = next_ms / 1000;
    due.it_value.tv_nsec = static_cast<long>(next_ms % 1000) * 1000000L + 1;
    ::timerfd_settime(grace_timer_.Get(), 0, &due, nullptr);
  }
}

}  // namespace tiloma
