#include "platform/poll_loop.h"

#include <poll.h>
#include <sys/epoll.h>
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

// How early a timer may fire with others that are due: timers armed together (at the start,
// by one reload) come due a few milliseconds apart and would each take a wake-up of their own.
// A twentieth of the period at most, so the early tick is not noticed, and never more than
// 50 ms.
std::chrono::nanoseconds EarlyWindow(std::chrono::milliseconds period) {
  return std::min<std::chrono::nanoseconds>(period / 20, std::chrono::milliseconds(50));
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
  soon_timer_.Reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  epoll_.Reset(epoll_create1(EPOLL_CLOEXEC));
  for (int fd : {wake_.ReadFd(), due_timer_.Get(), soon_timer_.Get()}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (fd >= 0 && epoll_.Valid() && epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &event) != 0)
      epoll_.Reset();  // the loop then polls every descriptor each time
  }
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
    SettleSoonTimer();
    if (queue_.Size() == 0)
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

void PollLoop::PostSoon(Event event) {
  if (!soon_timer_.Valid() || !epoll_.Valid()) {
    Post(std::move(event));
    return;
  }
  std::lock_guard lock(soon_mutex_);
  queue_.PostQuietly(std::move(event));
  if (soon_armed_)
    return;
  itimerspec when{};
  when.it_value.tv_nsec = static_cast<long>(kSoonMs * 1'000'000);
  if (timerfd_settime(soon_timer_.Get(), 0, &when, nullptr) == 0)
    soon_armed_ = true;
  else
    wake_.Notify();
}

void PollLoop::SettleSoonTimer() {
  std::lock_guard lock(soon_mutex_);
  // Every quiet post is queued under this lock: an empty queue means none still waits.
  if (!soon_armed_ || queue_.Size() != 0)
    return;
  itimerspec off{};
  timerfd_settime(soon_timer_.Get(), 0, &off, nullptr);
  uint64_t expirations;
  ssize_t ignored = read(soon_timer_.Get(), &expirations, sizeof(expirations));
  (void)ignored;
  soon_armed_ = false;
}

int PollLoop::StartTimer(int64_t period_ms) {
  std::chrono::milliseconds period(std::clamp<int64_t>(period_ms, 1, INT32_MAX));
  const int timer = next_timer_++;
  timers_[timer] = Timer{period, BootTime() + period};
  return timer;
}

void PollLoop::StopTimer(int timer) {
  timers_.erase(timer);
  queue_.RemoveTicks(timer);
}

bool PollLoop::HasTimer(int timer) const {
  return timers_.count(timer) != 0;
}

int64_t PollLoop::TimerPeriod(int timer) const {
  auto it = timers_.find(timer);
  return it == timers_.end() ? 0 : it->second.Period.count();
}

void PollLoop::FireTimer(int timer) {
  if (HasTimer(timer))
    queue_.PostTick(timer);
}

int64_t PollLoop::Watch(int fd, std::function<void()> on_ready) {
  if (fd < 0 || !on_ready)
    return 0;
  int64_t id = next_watch_++;
  watches_[id] =
      WatchEntry{fd, POLLIN, std::make_shared<std::function<void()>>(std::move(on_ready))};
  UpdateDescriptor(fd);
  return id;
}

int64_t PollLoop::WatchWritable(int fd, std::function<void()> on_ready) {
  if (fd < 0 || !on_ready)
    return 0;
  int64_t id = next_watch_++;
  watches_[id] =
      WatchEntry{fd, POLLOUT, std::make_shared<std::function<void()>>(std::move(on_ready))};
  UpdateDescriptor(fd);
  return id;
}

int64_t PollLoop::WatchHangUp(int fd, std::function<void()> on_hang_up) {
  if (fd < 0 || !on_hang_up)
    return 0;
  int64_t id = next_watch_++;
  // No events asked for: poll() reports POLLHUP and POLLERR on its own.
  watches_[id] = WatchEntry{fd, 0, std::make_shared<std::function<void()>>(std::move(on_hang_up))};
  UpdateDescriptor(fd);
  return id;
}

void PollLoop::Unwatch(int64_t watch) {
  auto it = watches_.find(watch);
  if (it == watches_.end())
    return;
  const int fd = it->second.Fd;
  watches_.erase(it);
  UpdateDescriptor(fd);
}

void PollLoop::UpdateDescriptor(int fd) {
  short events = 0;
  bool watched = false;
  for (const auto& [id, watch] : watches_) {
    if (watch.Fd == fd) {
      watched = true;
      events = static_cast<short>(events | watch.Events);
    }
  }
  auto it = descriptors_.find(fd);
  if (!watched) {
    if (it != descriptors_.end() && it->second.InEpoll) {
      epoll_event none{};
      epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, &none);  // fails once fd is closed: nothing left
    }
    if (it != descriptors_.end())
      descriptors_.erase(it);
    return;
  }
  const bool added = it == descriptors_.end();
  if (added)
    it = descriptors_.emplace(fd, Descriptor{}).first;
  Descriptor& descriptor = it->second;
  descriptor.Events = events;
  if (!epoll_.Valid() || (!added && !descriptor.InEpoll))
    return;
  epoll_event event{};
  event.events = static_cast<uint32_t>(events);  // POLLIN is EPOLLIN; hang-ups always come
  event.data.fd = fd;
  descriptor.InEpoll =
      epoll_ctl(epoll_.Get(), added ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event) == 0;
  // A regular file or /dev/null cannot be in an epoll set; poll() calls them always readable
  // and never hung up, and so does the loop.
}

bool PollLoop::ServeWatches(int timeout_ms) {
  waiter_.store(std::this_thread::get_id(), std::memory_order_release);
  return PollOnce(timeout_ms);
}

void PollLoop::FireDueTimers() {
  auto now = BootTime();
  bool any_due = false;
  for (const auto& [number, timer] : timers_)
    any_due = any_due || timer.Due <= now;
  if (!any_due)
    return;
  // The loop is awake for these anyway: the ones about to fall due go with them.
  for (auto& [number, timer] : timers_) {
    if (timer.Due > now + EarlyWindow(timer.Period))
      continue;
    queue_.PostTick(number);
    // Ticks that fell due while the loop was busy collapse into one; an early one keeps its
    // period's grid, so the next tick is not early by more.
    timer.Due += timer.Period;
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
  // What is ready, by descriptor. Those outside the epoll set are always readable.
  std::vector<std::pair<int, short>> ready;
  for (const auto& [fd, descriptor] : descriptors_) {
    if (!descriptor.InEpoll && epoll_.Valid() && (descriptor.Events & POLLIN) != 0)
      ready.emplace_back(fd, POLLIN);
  }
  if (!ready.empty())
    timeout_ms = 0;
  bool woken = false;
  bool timer_fired = false;
  bool soon_fired = false;  // what it was armed for is queued: Wait takes it
  if (epoll_.Valid()) {
    epoll_event events[16];  // more ready at once are reported by the next wait
    const int count = epoll_wait(epoll_.Get(), events, 16, timeout_ms);
    for (int i = 0; i < count; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_.ReadFd())
        woken = true;
      else if (fd == due_timer_.Get())
        timer_fired = true;
      else if (fd == soon_timer_.Get())
        soon_fired = true;
      else
        ready.emplace_back(fd, static_cast<short>(events[i].events));
    }
  } else {
    std::vector<pollfd> fds;
    fds.push_back({wake_.ReadFd(), POLLIN, 0});
    fds.push_back({due_timer_.Get(), POLLIN, 0});  // -1 when there is none: poll skips it
    for (const auto& [fd, descriptor] : descriptors_)
      fds.push_back({fd, descriptor.Events, 0});
    if (poll(fds.data(), fds.size(), timeout_ms) > 0) {
      woken = fds[0].revents != 0;
      timer_fired = fds[1].revents != 0;
      for (size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents != 0)
          ready.emplace_back(fds[i].fd, fds[i].revents);
      }
    }
  }
  if (woken)
    wake_.Drain();
  for (const auto& [fired, fd] :
       {std::pair{timer_fired, due_timer_.Get()}, std::pair{soon_fired, soon_timer_.Get()}}) {
    if (!fired)
      continue;
    uint64_t expirations;
    ssize_t ignored = read(fd, &expirations, sizeof(expirations));
    (void)ignored;
  }
  if (ready.empty())
    return false;  // a time-out, or a signal: the caller looks again
  // In the order the watches were made, as each one would have been served on its own.
  std::vector<int64_t> to_serve;
  for (const auto& [id, watch] : watches_) {
    for (const auto& [fd, revents] : ready) {
      if (fd == watch.Fd && (revents & (watch.Events | POLLHUP | POLLERR | POLLNVAL)) != 0) {
        to_serve.push_back(id);
        break;
      }
    }
  }
  bool served = false;
  for (int64_t id : to_serve) {
    // A callback may have removed this watch or others; each is looked up again.
    auto it = watches_.find(id);
    if (it == watches_.end())
      continue;
    std::shared_ptr<std::function<void()>> on_ready = it->second.OnReady;
    (*on_ready)();
    served = true;
  }
  return served;
}

}  // namespace tiloma
