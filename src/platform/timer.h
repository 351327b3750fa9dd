#pragma once

#include <cstdint>
#include <utility>

#include "platform/platform.h"

namespace tiloma {

// Owns one repeating timer of the main loop; the timer stops with it. Its ticks are events
// whose Timer is Number().
class Timer {
 public:
  Timer() = default;
  Timer(Platform& platform, int64_t period_ms)
      : platform_(&platform), number_(platform.StartTimer(period_ms)), period_ms_(period_ms) {}
  ~Timer() { Reset(); }
  Timer(Timer&& other) noexcept
      : platform_(std::exchange(other.platform_, nullptr)),
        number_(std::exchange(other.number_, 0)),
        period_ms_(std::exchange(other.period_ms_, 0)) {}
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      Reset();
      platform_ = std::exchange(other.platform_, nullptr);
      number_ = std::exchange(other.number_, 0);
      period_ms_ = std::exchange(other.period_ms_, 0);
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Active() const { return number_ != 0; }
  int Number() const { return number_; }
  int64_t PeriodMs() const { return period_ms_; }
  // True when `tick` is one of this timer's.
  bool Owns(const Event& tick) const {
    return number_ != 0 && tick.Kind == EventKind::kTimerTick && tick.Timer == number_;
  }
  void Reset() {
    if (platform_ && number_ != 0)
      platform_->StopTimer(number_);
    number_ = 0;
    period_ms_ = 0;
  }

 private:
  Platform* platform_ = nullptr;
  int number_ = 0;
  int64_t period_ms_ = 0;
};

}  // namespace tiloma
