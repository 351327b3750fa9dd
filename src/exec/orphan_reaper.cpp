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
// A zombie of our own process group belongs to other code that waits for it (a desktop
// launcher, a test's child); it is looked at again after this pause.
constexpr auto kForeignZombiePause = std::chrono::milliseconds(10);

struct OwnChildRegistry {
  std::mutex mutex;
  std::condition_variable changed;
  std::unordered_set<pid_t> pids;
  uint64_t starts = 0;
};

OwnChildRegistry& Registry() {
  // Leaked on purpose: the reaper thread may still use it during static destruction.
  static auto* registry = new OwnChildRegistry;
  return *registry;
}

// Collects every child that ends and is nobody else's: not one that exec/ collects itself, and
// not one in our own process group (a run always leads a group of its own, so what a run leaves
// behind never is in ours). WNOWAIT looks without collecting, so no exit status is taken from
// the code that owns the child.
void* OrphanReaperMain(void*) {
  ::pthread_setname_np(::pthread_self(), "orphan-reaper");
  OwnChildRegistry& registry = Registry();
  const pid_t own_group = ::getpgrp();
  for (;;) {
    uint64_t starts_seen;
    {
      std::lock_guard lock(registry.mutex);
      starts_seen = registry.starts;
    }
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR)
        continue;
      // No child at all: nothing can be reparented to us before we start one.
      std::unique_lock lock(registry.mutex);
      registry.changed.wait(lock, [&] { return registry.starts != starts_seen; });
      continue;
    }
    const pid_t pid = info.si_pid;
    if (pid <= 0)
      continue;
    {
      std::unique_lock lock(registry.mutex);
      if (registry.pids.count(pid) != 0) {
        // Its owner collects it; until then waitid would show us the same zombie again.
        registry.changed.wait(lock, [&] { return registry.pids.count(pid) == 0; });
        continue;
      }
    }
    if (::getpgid(pid) == own_group) {
      std::this_thread::sleep_for(kForeignZombiePause);
      continue;
    }
    siginfo_t collected{};
    ::waitid(P_PID, static_cast<id_t>(pid), &collected, WEXITED | WNOHANG);
  }
  return nullptr;
}

}  // namespace

bool BecomeChildSubreaper() {
  static const bool became = [] {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
      return false;
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0)
      return false;
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, kOrphanReaperStackBytes);
    pthread_t thread;
    const int rc = ::pthread_create(&thread, &attr, &OrphanReaperMain, nullptr);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) {
      // Without a thread to collect them, orphans would stay zombies: better to let init
      // have them.
      ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
      return false;
    }
    return true;
  }();
  return became;
}

pid_t StartOwnChild(const std::function<pid_t()>& spawn) {
  OwnChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  const pid_t pid = spawn();
  if (pid > 0) {
    registry.pids.insert(pid);
    ++registry.starts;
    registry.changed.notify_all();
  }
  return pid;
}

void ForgetOwnChild(pid_t pid) {
  OwnChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.pids.erase(pid);
  registry.changed.notify_all();
}

bool IsOwnChild(pid_t pid) {
  OwnChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  return registry.pids.count(pid) != 0;
}

}  // namespace tiloma
