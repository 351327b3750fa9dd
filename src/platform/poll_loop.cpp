#include "platform/poll_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace tiloma {
namespace {

using Clock = std::chrono::steady_clock;

int TimeoutUntil(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max())
    return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
}

}  // namespace

PollLoop::PollLoop() {
  queue_.SetWakeHook([this] { wake_.Notify(); });
}

PollLoop::~PollLoop() {
  queue_.SetWakeHook({});
}

Event PollLoop::Wait() {
  for (;;) {
    FireDueTimers();
    if (auto event = queue_.TryPop())
      return std::move(*event);
    PollOnce(NextDue());
  }
}

std::optional<Event> PollLoop::Fetch() {
  PollOnce(Clock::now());
  FireDueTimers();
  return queue_.TryPop();
}

void PollLoop::Post(Event event) {
  queue_.Post(std::move(event));
}

void PollLoop::AddTimer(int window, int timer, int64_t period_ms) {
  std::chrono::milliseconds period(std::clamp<int64_t>(period_ms, 1, INT32_MAX));
  timers_[{window, timer}] = Timer{period, Clock::now() + period};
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
  watches_[id] = WatchEntry{fd, std::make_shared<std::function<void()>>(std::move(on_ready))};
  return id;
}

void PollLoop::Unwatch(int64_t watch) {
  watches_.erase(watch);
}

bool PollLoop::ServeWatches(int timeout_ms) {
  auto deadline = timeout_ms < 0 ? Clock::time_point::max()
                                 : Clock::now() + std::chrono::milliseconds(timeout_ms);
  return PollOnce(deadline);
}

void PollLoop::FireDueTimers() {
  auto now = Clock::now();
  for (auto& [key, timer] : timers_) {
    if (timer.Due > now)
      continue;
    queue_.PostTick(key.first, key.second);
    // Ticks that fell due while the loop was busy collapse into one.
    while (timer.Due <= now)
      timer.Due += timer.Period;
  }
}

Clock::time_point PollLoop::NextDue() const {
  auto deadline = Clock::time_point::max();
  for (const auto& [key, timer] : timers_)
    deadline = std::min(deadline, timer.Due);
  return deadline;
}

bool PollLoop::PollOnce(Clock::time_point deadline) {
  std::vector<pollfd> fds;
  std::vector<int64_t> ids;
  fds.push_back({wake_.ReadFd(), POLLIN, 0});
  for (const auto& [id, watch] : watches_) {
    fds.push_back({watch.Fd, POLLIN, 0});
    ids.push_back(id);
  }
  int ready = poll(fds.data(), fds.size(), TimeoutUntil(deadline));
  if (ready <= 0)
    return false;  // a time-out, or a signal: the caller looks again
  if (fds[0].revents != 0)
    wake_.Drain();
  bool served = false;
  for (size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents == 0)
      continue;
    // A callback may have removed this watch or others; each is looked up again.
    auto it = watches_.find(ids[i - 1]);
    if (it == watches_.end())
      continue;
    std::shared_ptr<std::function<void()>> on_ready = it->second.OnReady;
    (*on_ready)();
    served = true;
  }
  return served;
}

}  // namespace tiloma
