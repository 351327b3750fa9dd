#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "integration/logind_sleep_signal.h"
#include "platform/platform.h"

namespace tiloma {

struct ClockReading {
  int64_t BootNs = 0;       // CLOCK_BOOTTIME: runs on while the machine sleeps
  int64_t MonotonicNs = 0;  // CLOCK_MONOTONIC: stands still while it sleeps
};
using ClockSource = std::function<ClockReading()>;

ClockReading ReadSystemClocks();

// Notices a sleep after the fact: the gap between the two clocks grows by the time slept.
class ClockJumpDetector {
 public:
  // Larger than any drift between the clocks, smaller than any real suspend.
  static constexpr int64_t kSleepJumpNs = 2'000'000'000;

  explicit ClockJumpDetector(ClockSource clocks);
  // True once for each sleep since the last call.
  bool SleptSinceLastCheck();

 private:
  ClockSource clocks_;
  int64_t gap_ns_;
};

// Runs the active script at once when the machine wakes from a sleep, as an early tick of the
// refresh timer (so a paused app stays paused): on logind's word when logind is on the system
// bus, otherwise when the clocks have jumped apart at the next wake of the event loop, which
// calls CheckClocks.
class SleepWatch {
 public:
  struct Options {
    ClockSource Clocks = ReadSystemClocks;
    bool UseLogind = true;
  };
  SleepWatch(Platform& platform, Options options);
  explicit SleepWatch(Platform& platform) : SleepWatch(platform, Options{}) {}
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;

  // The event loop has woken: queues the early tick when the clocks say the machine slept.
  void CheckClocks();

 private:
  void RequestRefresh();

  Platform& platform_;
  ClockJumpDetector detector_;
  std::unique_ptr<LogindSleepSignal> logind_;
};

}  // namespace tiloma
