#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "core/unique_fd.h"
#include "core/wake_pipe.h"

namespace tiloma {

// Listens on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) for logind's PrepareForSleep
// and calls `on_wake`, on its own thread, each time it reports the end of a sleep. Signals
// from anyone but the current owner of org.freedesktop.login1 are ignored.
class LogindSleepSignal {
 public:
  explicit LogindSleepSignal(std::function<void()> on_wake);
  ~LogindSleepSignal();
  LogindSleepSignal(const LogindSleepSignal&) = delete;
  LogindSleepSignal& operator=(const LogindSleepSignal&) = delete;

  // True while logind answers on the bus and its signals are being received.
  bool Listening() const { return listening_.load(); }

 private:
  void Listen();

  std::function<void()> on_wake_;
  std::atomic<bool> listening_{false};
  WakePipe stop_;
  std::thread listener_;
};

}  // namespace tiloma
