#include "exec/thread_facility.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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

// What a thread of ours runs is bounded work (a run's supervision, its output's parsing) with
// its buffers on the heap. A small stack costs less to hand out and to give back at exit than
// the 8 MiB default.
constexpr size_t kThreadStackBytes = 256 * 1024;

struct ThreadStart {
  ThreadHandle handle = kNoThread;
  std::function<void()> body;
};

// noexcept: an exception that escapes a body ends the program, as it would from std::thread.
void* ThreadMain(void* arg) noexcept {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  ::pthread_setname_np(::pthread_self(), "tiloma-thread");
  start->body();
  const ThreadHandle handle = start->handle;
  start.reset();  // the body's captures go before the thread counts as ended
  ThreadRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.alive.erase(handle);
  registry.ended.notify_all();
  return nullptr;
}

}  // namespace

ThreadHandle StartThread(std::function<void()> body) {
  ThreadRegistry& registry = Registry();
  auto start = std::make_unique<ThreadStart>();
  {
    std::lock_guard lock(registry.mutex);
    start->handle = registry.next++;
    registry.alive.insert(start->handle);
  }
  start->body = std::move(body);
  const ThreadHandle handle = start->handle;
  pthread_attr_t attr;
  bool started = false;
  if (::pthread_attr_init(&attr) == 0) {
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, kThreadStackBytes);
    pthread_t thread;
    started = ::pthread_create(&thread, &attr, &ThreadMain, start.get()) == 0;
    ::pthread_attr_destroy(&attr);
  }
  if (!started) {
    std::lock_guard lock(registry.mutex);
    registry.alive.erase(handle);
    return kNoThread;
  }
  start.release();  // the thread owns it now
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
