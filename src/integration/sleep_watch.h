#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "integration/coalesced_post.h"
#include "integration/logind_sleep_signal.h"

namespace tiloma {

struct App;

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
// bus, otherwise when the clocks have jumped apart at the next wake of the event loop.
class SleepWatch {
 public:
  struct Options {
    ClockSource Clocks = ReadSystemClocks;
    bool UseLogind = true;
  };
  SleepWatch(App& app, Options options);
  explicit SleepWatch(App& app) : SleepWatch(app, Options{}) {}
  ~SleepWatch();
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;

 private:
  void RequestRefresh();

  App& app_;
  ClockJumpDetector detector_;
  CoalescedPost wake_refresh_;
  std::unique_ptr<LogindSleepSignal> logind_;
};

}  // namespace tiloma
