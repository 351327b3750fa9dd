#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "watch/clock_change_signal.h"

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
// refresh timer (so a paused app stays paused). The kernel's report of a clock change, which
// every resume makes, wakes the loop at once; the clocks then tell a sleep from a clock set
// by hand or by NTP. Every other wake of the loop checks the clocks too (CheckClocks), which
// covers a kernel without that report.
class SleepWatch {
 public:
  struct Options {
    ClockSource Clocks = ReadSystemClocks;
    bool WatchClockChanges = true;
  };
  SleepWatch(Platform& platform, Options options);
  explicit SleepWatch(Platform& platform) : SleepWatch(platform, Options{}) {}
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;

  // Queues the early tick when the clocks say the machine slept since the last check.
  void CheckClocks();
  // True while the kernel's clock-change report is watched.
  bool WatchingClockChanges() const { return clock_changes_ && clock_changes_->Listening(); }

 private:
  Platform& platform_;
  ClockJumpDetector detector_;
  std::unique_ptr<ClockChangeSignal> clock_changes_;
};

}  // namespace tiloma
