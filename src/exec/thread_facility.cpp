#include "exec/thread_facility.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace tiloma {
namespace {

struct ThreadRegistry {
  std::mutex mutex;
  std::condition_variable ended;
  std::unordered_set<ThreadHandle> alive;
  ThreadHandle next = 1;
};

ThreadRegistry& Registry() {
  // Leaked on purpose: detached threads may still unregister during static destruction.
  static auto* registry = new ThreadRegistry;
  return *registry;
}

}  // namespace

ThreadHandle StartThread(std::function<void()> body) {
  ThreadRegistry& registry = Registry();
  ThreadHandle handle;
  {
    std::lock_guard lock(registry.mutex);
    handle = registry.next++;
    registry.alive.insert(handle);
  }
  try {
    std::thread([handle, body = std::move(body)]() mutable {
      ::pthread_setname_np(::pthread_self(), "tiloma-thread");
      body();
      body = nullptr;  // the body's captures go before the thread counts as ended
      ThreadRegistry& reg = Registry();
      std::lock_guard lock(reg.mutex);
      reg.alive.erase(handle);
      reg.ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(registry.mutex);
    registry.alive.erase(handle);
    return kNoThread;
  }
  return handle;
}

bool IsThreadAlive(ThreadHandle thread) {
  if (thread == kNoThread)
    return false;
  ThreadRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  return registry.alive.count(thread) != 0;
}

bool WaitThread(ThreadHandle thread, int64_t limit_ms) {
  if (thread == kNoThread)
    return true;
  ThreadRegistry& registry = Registry();
  std::unique_lock lock(registry.mutex);
  return registry.ended.wait_for(lock, std::chrono::milliseconds(limit_ms < 0 ? 0 : limit_ms),
                                 [&] { return registry.alive.count(thread) == 0; });
}

}  // namespace tiloma
