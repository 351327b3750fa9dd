#include "platform/poll_loop.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>
#include <vector>

namespace tiloma {
namespace {

std::chrono::nanoseconds BootTime() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

PollLoop::PollLoop() {
  // The loop's own thread is never inside poll() when it posts, and it looks at the queue
  // before it polls again: only other threads need the pipe.
  queue_.SetWakeHook([this] {
    if (waiter_.load(std::memory_order_acquire) != std::this_thread::get_id())
      wake_.Notify();
  });
  due_timer_.Reset(timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK));
}

PollLoop::~PollLoop() {
  queue_.SetWakeHook({});
}

Event PollLoop::Wait() {
  waiter_.store(std::this_thread::get_id(), std::memory_order_release);
  for (;;) {
    FireDueTimers();
    if (auto event = queue_.TryPop())
      return std::move(*event);
    PollOnce(-1);
  }
}

std::optional<Event> PollLoop::Fetch() {
  waiter_.store(std::this_thread::get_id(), std::memory_order_release);
  PollOnce(0);
  FireDueTimers();
  return queue_.TryPop();
}

void PollLoop::Post(Event event) {
  queue_.Post(std::move(event));
}

void PollLoop::AddTimer(int window, int timer, int64_t period_ms) {
  std::chrono::milliseconds period(std::clamp<int64_t>(period_ms, 1, INT32_MAX));
  timers_[{window, timer}] = Timer{period, BootTime() + period};
}

void PollLoop::RemoveTimer(int window, int timer) {
  timers_.erase({window, timer});
  queue_.RemoveTicks(window, timer);
}

void PollLoop::RemoveTimersOf(int window) {
  std::vector<std::pair<int, int>> gone;
  for (const auto& [key, timer] : timers_) {
    if (key.first == window)
      gone.push_back(key);
  }
  for (const auto& key : gone)
    RemoveTimer(key.first, key.second);
}

bool PollLoop::HasTimer(int window, int timer) const {
  return timers_.count({window, timer}) != 0;
}

int64_t PollLoop::TimerPeriod(int window, int timer) const {
  auto it = timers_.find({window, timer});
  return it == timers_.end() ? 0 : it->second.Period.count();
}

void PollLoop::FireTimer(int window, int timer) {
  if (HasTimer(window, timer))
    queue_.PostTick(window, timer);
}

int64_t PollLoop::Watch(int fd, std::function<void()> on_ready) {
  if (fd < 0 || !on_ready)
    return 0;
  int64_t id = next_watch_++;
  watches_[id] =
      WatchEntry{fd, POLLIN, std::make_shared<std::function<void()>>(std::move(on_ready))};
  return id;
}

int64_t PollLoop::WatchHangUp(int fd, std::function<void()> on_hang_up) {
  if (fd < 0 || !on_hang_up)
    return 0;
  int64_t id = next_watch_++;
  // No events asked for: poll() reports POLLHUP and POLLERR on its own.
  watches_[id] = WatchEntry{fd, 0, std::make_shared<std::function<void()>>(std::move(on_hang_up))};
  return id;
}

void PollLoop::Unwatch(int64_t watch) {
  watches_.erase(watch);
}

bool PollLoop::ServeWatches(int timeout_ms) {
  waiter_.store(std::this_thread::get_id(), std::memory_order_release);
  return PollOnce(timeout_ms);
}

void PollLoop::FireDueTimers() {
  auto now = BootTime();
  for (auto& [key, timer] : timers_) {
    if (timer.Due > now)
      continue;
    queue_.PostTick(key.first, key.second);
    // Ticks that fell due while the loop was busy collapse into one.
    while (timer.Due <= now)
      timer.Due += timer.Period;
  }
}

std::optional<PollLoop::Clock> PollLoop::NextDue() const {
  std::optional<Clock> due;
  for (const auto& [key, timer] : timers_)
    due = due ? std::min(*due, timer.Due) : timer.Due;
  return due;
}

bool PollLoop::PollOnce(int timeout_ms) {
  std::optional<Clock> due = NextDue();
  if (due && timeout_ms != 0) {
    if (due_timer_.Valid() && *due != armed_for_) {
      armed_for_ = *due;
      itimerspec when{};
      auto at = std::max(*due, Clock(1));  // zero would disarm it
      when.it_value.tv_sec = static_cast<time_t>(at.count() / 1'000'000'000);
      when.it_value.tv_nsec = static_cast<long>(at.count() % 1'000'000'000);
      timerfd_settime(due_timer_.Get(), TFD_TIMER_ABSTIME, &when, nullptr);
    } else if (!due_timer_.Valid()) {
      // Without the timerfd the wait counts monotonic time: late by any sleep, but never lost.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - BootTime()).count();
      left = std::clamp<int64_t>(left, 0, INT_MAX);
      timeout_ms =
          timeout_ms < 0 ? static_cast<int>(left) : std::min(timeout_ms, static_cast<int>(left));
    }
  }
  std::vector<pollfd> fds;
  std::vector<int64_t> ids;
  fds.push_back({wake_.ReadFd(), POLLIN, 0});
  fds.push_back({due_timer_.Get(), POLLIN, 0});  // -1 when there is none: poll skips it
  for (const auto& [id, watch] : watches_) {
    fds.push_back({watch.Fd, watch.Events, 0});
    ids.push_back(id);
  }
  int ready = poll(fds.data(), fds.size(), timeout_ms);
  if (ready <= 0)
    return false;  // a time-out, or a signal: the caller looks again
  if (fds[0].revents != 0)
    wake_.Drain();
  if (fds[1].revents != 0) {
    uint64_t expirations;
    ssize_t ignored = read(due_timer_.Get(), &expirations, sizeof(expirations));
    (void)ignored;
  }
  bool served = false;
  for (size_t i = 2; i < fds.size(); ++i) {
    if (fds[i].revents == 0)
      continue;
    // A callback may have removed this watch or others; each is looked up again.
    auto it = watches_.find(ids[i - 2]);
    if (it == watches_.end())
      continue;
    std::shared_ptr<std::function<void()>> on_ready = it->second.OnReady;
    (*on_ready)();
    served = true;
  }
  return served;
}

}  // namespace tiloma
