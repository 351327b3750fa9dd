#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/unique_fd.h"
#include "base/wake_pipe.h"
#include "platform/event_queue.h"

namespace tiloma {

// The loop of a platform without a toolkit: the event queue, the window timers and the
// watched descriptors, all waited on in one epoll_wait(). Posts from other threads wake it through
// a pipe. Timers count boot time (a CLOCK_BOOTTIME timerfd), so a tick that fell due while the
// machine slept fires as it wakes. Everything but Post runs on the main thread.
class PollLoop {
 public:
  PollLoop();
  ~PollLoop();
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  // Blocks until an event is queued; watches and timers are served meanwhile.
  Event Wait();
  // Serves what is ready now and pops the next event, if any.
  std::optional<Event> Fetch();
  void Post(Event event);
  // From any thread: queues the event and wakes the loop at most kSoonMs later, unless it
  // wakes for something else first. Events posted meanwhile take the same wake-up.
  void PostSoon(Event event);
  static constexpr int64_t kSoonMs = 25;

  // A new timer's number (from 1, never reused) and its first tick one period from now. When
  // one timer falls due, those due within a twentieth of their period (at most 50 ms) tick in
  // the same wake-up, keeping their own period's grid.
  int StartTimer(int64_t period_ms);
  void StopTimer(int timer);
  bool HasTimer(int timer) const;
  int64_t TimerPeriod(int timer) const;
  // Queues a tick now, by the same rule a due timer follows.
  void FireTimer(int timer);

  int64_t Watch(int fd, std::function<void()> on_ready);
  // Calls `on_ready` each time `fd` has room to write (or hung up, or is in error).
  int64_t WatchWritable(int fd, std::function<void()> on_ready);
  // Calls `on_hang_up` when `fd` reports a hang-up or an error, never for readiness: a pipe
  // whose reader went away, a terminal that closed.
  int64_t WatchHangUp(int fd, std::function<void()> on_hang_up);
  void Unwatch(int64_t watch);
  // Waits up to `timeout_ms` (0: not at all) for watched descriptors and serves them; events
  // stay queued. True when a watch was served.
  bool ServeWatches(int timeout_ms);

  size_t QueuedEventCount() { return queue_.Size(); }

 private:
  using Clock = std::chrono::nanoseconds;  // CLOCK_BOOTTIME since boot
  struct Timer {
    std::chrono::milliseconds Period;
    Clock Due;
  };
  struct WatchEntry {
    int Fd = -1;
    short Events = 0;
    std::shared_ptr<std::function<void()>> OnReady;
  };
  // One watched descriptor: the events of all its watches together.
  struct Descriptor {
    short Events = 0;
    bool InEpoll = false;
  };
  // Brings the descriptor's entry and its epoll registration in line with its watches.
  void UpdateDescriptor(int fd);
  void FireDueTimers();
  std::optional<Clock> NextDue() const;
  // One wait on the wake, the timer and the watches; waits at most `timeout_ms`
  // (-1: until something is ready). Serves what is ready.
  bool PollOnce(int timeout_ms);

  // Disarms the soon timer once nothing it was armed for waits; called before a wait.
  void SettleSoonTimer();

  EventQueue queue_;
  WakePipe wake_;
  // Armed (relative, kSoonMs) by the first PostSoon since the loop last found the queue empty.
  UniqueFd soon_timer_;
  std::mutex soon_mutex_;
  bool soon_armed_ = false;  // guarded by soon_mutex_
  UniqueFd due_timer_;       // armed for the next due timer
  Clock armed_for_{-1};      // the due time the timerfd holds; set again only when that changes
  // The thread that last waited in the loop: its own posts need no wake.
  std::atomic<std::thread::id> waiter_{};
  std::map<int, Timer> timers_;
  int next_timer_ = 1;
  std::map<int64_t, WatchEntry> watches_;
  std::map<int, Descriptor> descriptors_;
  // The wake, the timer and every watched descriptor that can be in one: a wait costs what is
  // ready, not what is watched.
  UniqueFd epoll_;
  int64_t next_watch_ = 1;
};

}  // namespace tiloma
