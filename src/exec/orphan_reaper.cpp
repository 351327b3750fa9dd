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
  bool reaping = false;     // the reaper thread runs
  pid_t awaited = 0;        // the reaper waits for this child of ours to be collected
  uint64_t wake_calls = 0;  // NoteChildCollected found other children
};

OwnChildRegistry& Registry() {
  // Leaked on purpose: the reaper thread may still use it during static destruction.
  static auto* registry = new OwnChildRegistry;
  return *registry;
}

// Collects every child that ends and is nobody else's: not one that exec/ collects itself, and
// not one in our own process group (a run always leads a group of its own, so what a run leaves
// behind never is in ours). WNOWAIT looks without collecting, so no exit status is taken from
// the code that owns the child. It sleeps while we have no child but our own: then nothing can
// have been reparented to us (every descendant hangs below a living child of ours), and a run
// costs it nothing.
void* OrphanReaperMain(void*) {
  ::pthread_setname_np(::pthread_self(), "orphan-reaper");
  OwnChildRegistry& registry = Registry();
  const pid_t own_group = ::getpgrp();
  uint64_t wakes_seen = 0;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR)
        continue;
      std::unique_lock lock(registry.mutex);
      registry.changed.wait(lock, [&] { return registry.wake_calls != wakes_seen; });
      wakes_seen = registry.wake_calls;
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
        registry.changed.wait(lock, [&] { return registry.pids.count(pid) == 0; });
        registry.awaited = 0;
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
    if (rc == 0) {
      std::lock_guard lock(Registry().mutex);
      Registry().reaping = true;
    }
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
  if (pid > 0)
    registry.pids.insert(pid);
  return pid;
}

void ForgetOwnChild(pid_t pid) {
  OwnChildRegistry& registry = Registry();
  bool reaping;
  bool awaited;
  {
    std::lock_guard lock(registry.mutex);
    registry.pids.erase(pid);
    reaping = registry.reaping;
    awaited = registry.awaited == pid;
  }
  if (awaited)
    registry.changed.notify_all();
  if (!reaping)
    return;
  // Any child left (an orphan, a daemon a run left behind, a zombie of a stopped run's
  // escapees) wakes the reaper; none at all is the usual case and costs this one call.
  siginfo_t info{};
  if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
    std::lock_guard lock(registry.mutex);
    ++registry.wake_calls;
    registry.changed.notify_all();
  }
}

bool IsOwnChild(pid_t pid) {
  OwnChildRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  return registry.pids.count(pid) != 0;
}

}  // namespace tiloma
