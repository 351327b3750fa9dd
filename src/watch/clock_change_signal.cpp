#include "watch/clock_change_signal.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tiloma {
namespace {

// Far enough never to expire in practice; an expiry is handled as a change all the same.
constexpr time_t kArmAheadSeconds = 10 * 365 * 24 * 3600;

}  // namespace

ClockChangeSignal::ClockChangeSignal(Platform& platform, std::function<void()> on_change)
    : on_change_(std::move(on_change)) {
  timer_.Reset(::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!timer_.Valid() || !Arm()) {
    timer_.Reset();
    return;
  }
  watch_ = FdWatch(platform, timer_.Get(), [this] { OnReadable(); });
}

bool ClockChangeSignal::Arm() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
    return false;
  itimerspec when{};
  when.it_value.tv_sec = now.tv_sec + kArmAheadSeconds;
  return ::timerfd_settime(timer_.Get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when,
                           nullptr) == 0;
}

void ClockChangeSignal::OnReadable() {
  uint64_t expirations = 0;
  const ssize_t n = ::read(timer_.Get(), &expirations, sizeof expirations);
  if (n < 0 && errno == EAGAIN)
    return;  // nothing happened after all
  // ECANCELED (the clock changed) or an expiry: armed again from the new time. A timer that
  // cannot be armed again could stay readable, so the watch ends rather than spin.
  if (!Arm()) {
    watch_.Reset();
    timer_.Reset();
  }
  on_change_();
}

}  // namespace tiloma
