#include "watch/sleep_watch.h"

#include <time.h>

#include "base/ids.h"

namespace tiloma {
namespace {

int64_t ReadClockNs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

ClockReading ReadSystemClocks() {
  return {ReadClockNs(CLOCK_BOOTTIME), ReadClockNs(CLOCK_MONOTONIC)};
}

ClockJumpDetector::ClockJumpDetector(ClockSource clocks) : clocks_(std::move(clocks)) {
  ClockReading now = clocks_();
  gap_ns_ = now.BootNs - now.MonotonicNs;
}

bool ClockJumpDetector::SleptSinceLastCheck() {
  ClockReading now = clocks_();
  int64_t gap = now.BootNs - now.MonotonicNs;
  bool slept = gap - gap_ns_ > kSleepJumpNs;
  gap_ns_ = gap;
  return slept;
}

SleepWatch::SleepWatch(Platform& platform, Options options)
    : platform_(platform), detector_(std::move(options.Clocks)) {
  if (options.WatchClockChanges)
    clock_changes_ = std::make_unique<ClockChangeSignal>(platform_, [this] { CheckClocks(); });
}

void SleepWatch::CheckClocks() {
  // The detector answers once per sleep, whichever wake asks first.
  if (detector_.SleptSinceLastCheck())
    platform_.PostEvent(Event::Custom(EventKind::kWokeFromSleep).Coalescing());
}

}  // namespace tiloma
