#include "exec/orphan_reaper.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace tiloma {
namespace {

constexpr size_t kOrphanReaperStackBytes = 256 * 1024;
// A zombie in our own process group may be a child that other code waits for (the toolkit's
// launcher collects its helper at once): it is left alone this long, then taken as an orphan
// (a clipboard helper that forked to stay in the background, a browser the desktop started).
constexpr auto kForeignZombiePause = std::chrono::milliseconds(10);
constexpr auto kForeignZombieGrace = std::chrono::seconds(1);

struct OwnChildRegistry {
  std::mutex mutex;
  std::condition_variable collected;
  std::unordered_set<pid_t> pids;
  bool subreaper = false;
  bool reaper_running = false;
  pid_t awaited = 0;     // the reaper waits for this child of ours to be collected
  bool recheck = false;  // more children turned up while the reaper was finishing
};

OwnChildRegistry& Registry() {
  // Leaked on purpose: the reaper thread may still use it during static destruction.
  static auto* registry = new OwnChildRegistry;
  return *registry;
}

// Collects every child that ends and is nobody else's: never one that exec/ collects itself;
// at once one outside our own process group (a run always leads a group of its own, so what a
// run leaves behind never is in ours); one in our group after a grace. WNOWAIT looks without
// collecting, so no exit status is taken from the code that owns the child. It ends once we have no
// child at all: then nothing can be reparented to us (every descendant hangs below a living child
// of ours) until we start one.
void* OrphanReaperMain(void*) {
  ::pthread_setname_np(::pthread_self(), "orphan-reaper");
  OwnChildRegistry& registry = Registry();
  const pid_t own_group = ::getpgrp();
  pid_t foreign = 0;  // the zombie of our group being waited out, and since when
  std::chrono::steady_clock::time_point foreign_since;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR)
        continue;
      std::lock_guard lock(registry.mutex);
      if (!registry.recheck) {
        registry.reaper_running = false;
        return nullptr;
      }
      registry.recheck = false;
      continue;
    }
    const pid_t pid = info.si_pid;
    if (pid <= 0)
      continue;
    {
      std::unique_lock lock(registry.mutex);
      if (registry.pids.count(pid) != 0) {
        // Its owner collects it; until then waitid would show us the same zombie again.
        registry.awaited = pid;
        registry.collected.wait(lock, [&] { return registry.pids.count(pid) == 0; });
        registry.awaited = 0;
        continue;
      }
    }
    if (::getpgid(pid) == own_group) {
      const auto now = std::chrono::steady_clock::now();
      if (pid != foreign) {
        foreign = pid;
        foreign_since = now;
      }
      if (now - foreign_since < kForeignZombieGrace) {
        std::this_thread::sleep_for(kForeignZombiePause);
        continue;
      }
    }
    siginfo_t collected{};
    ::waitid(P_PID, static_cast<id_t>(pid), &collected, WEXITED | WNOHANG);
  }
}

// Called with the registry's lock held.
void StartReaperLocked(OwnChildRegistry& registry) {
  if (registry.reaper_running) {
    registry.recheck = true;
    return;
  }
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0)
    return;
  ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  ::pthread_attr_setstacksize(&attr, kOrphanReaperStackBytes);
  pthread_t thread;
  // When no thread can be made, the next collection of a run's shell tries again.
  registry.reaper_running = ::pthread_create(&thread, &attr, &OrphanReaperMain, nullptr) == 0;
  ::pthread_attr_destroy(&attr);
}

}  // namespace

bool BecomeChildSubreaper() {
  OwnChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  if (!registry.subreaper)
    registry.subreaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
  return registry.subreaper;
}

pid_t StartOwnChild(const std::function<pid_t()>& spawn) {
  OwnChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  const pid_t pid = spawn();
  if (pid > 0)
    registry.pids.insert(pid);
  return pid;
}

void ForgetOwnChild(pid_t pid) {
  OwnChildRegistry& registry = Registry();
  bool awaited;
  bool subreaper;
  {
    std::lock_guard lock(registry.mutex);
    registry.pids.erase(pid);
    awaited = registry.awaited == pid;
    subreaper = registry.subreaper;
  }
  if (awaited)
    registry.collected.notify_all();
  if (!subreaper)
    return;
  // Any child left (an orphan, a daemon a run left behind, a zombie of a stopped run's
  // escapees) needs the reaper; none at all is the usual case and costs this one call.
  siginfo_t info{};
  if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
    std::lock_guard lock(registry.mutex);
    StartReaperLocked(registry);
  }
}

bool IsOwnChild(pid_t pid) {
  OwnChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  return registry.pids.count(pid) != 0;
}

}  // namespace tiloma
