#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/fd_watch.h"
#include "platform/platform.h"

struct DBusConnection;

namespace tiloma {

// Listens on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) for logind's PrepareForSleep
// and calls `on_wake`, on the main thread, each time it reports the end of a sleep; the main
// loop watches the bus connection. Signals from anyone but the current owner of
// org.freedesktop.login1 are ignored.
class LogindSleepSignal {
 public:
  LogindSleepSignal(Platform& platform, std::function<void()> on_wake);
  ~LogindSleepSignal();
  LogindSleepSignal(const LogindSleepSignal&) = delete;
  LogindSleepSignal& operator=(const LogindSleepSignal&) = delete;

  // True while logind answers on the bus and its signals are being received.
  bool Listening() const { return watch_.Active(); }

 private:
  struct ConnectionCloser {
    void operator()(DBusConnection* connection) const;
  };
  void OnReadable();

  std::function<void()> on_wake_;
  std::unique_ptr<DBusConnection, ConnectionCloser> connection_;
  std::string owner_;
  FdWatch watch_;
};

}  // namespace tiloma
