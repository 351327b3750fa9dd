#pragma once

#include <functional>

#include "base/unique_fd.h"
#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// Calls `on_change` on the main thread whenever the kernel reports a discontinuous change of
// the wall clock, which it also does on every resume from suspend: a CLOCK_REALTIME timerfd
// armed far ahead with TFD_TIMER_CANCEL_ON_SET, watched by the main loop. No D-Bus, no service.
class ClockChangeSignal {
 public:
  ClockChangeSignal(Platform& platform, std::function<void()> on_change);
  ClockChangeSignal(const ClockChangeSignal&) = delete;
  ClockChangeSignal& operator=(const ClockChangeSignal&) = delete;

  // False when the kernel gave no such timer; the caller's other checks then stand alone.
  bool Listening() const { return watch_.Active(); }
  // The descriptor the loop watches, for tests that look at it.
  int Fd() const { return timer_.Get(); }

 private:
  bool Arm();
  void OnReadable();

  std::function<void()> on_change_;
  UniqueFd timer_;
  FdWatch watch_;
};

}  // namespace tiloma
