#include "integration/logind_sleep_signal.h"

#include <dbus/dbus.h>
#include <memory>
#include <string>

namespace tiloma {
namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSleepMatch =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";
constexpr int kCallTimeoutMs = 5000;

struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

class Error {
 public:
  Error() { dbus_error_init(&error_); }
  ~Error() { dbus_error_free(&error_); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  DBusError* Get() { return &error_; }
  bool IsSet() const { return dbus_error_is_set(&error_); }

 private:
  DBusError error_;
};

// The unique name that owns org.freedesktop.login1 now; empty when nobody does. Asking logind
// itself (its PreparingForSleep property) both proves it is there and names its connection.
std::string LogindOwner(DBusConnection* connection) {
  Message call(dbus_message_new_method_call(kLogindName, kLogindPath,
                                            "org.freedesktop.DBus.Properties", "Get"));
  if (!call)
    return {};
  const char* interface = kManagerInterface;
  const char* property = "PreparingForSleep";
  if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                &property, DBUS_TYPE_INVALID)) {
    return {};
  }
  Error error;
  Message reply(dbus_connection_send_with_reply_and_block(connection, call.get(), kCallTimeoutMs,
                                                          error.Get()));
  if (!reply || error.IsSet())
    return {};
  const char* sender = dbus_message_get_sender(reply.get());
  return sender ? sender : "";
}

// True for PrepareForSleep(false): the machine has woken up.
bool IsWakeSignal(DBusMessage* message) {
  if (!dbus_message_is_signal(message, kManagerInterface, "PrepareForSleep"))
    return false;
  dbus_bool_t going_to_sleep = TRUE;
  Error error;
  if (!dbus_message_get_args(message, error.Get(), DBUS_TYPE_BOOLEAN, &going_to_sleep,
                             DBUS_TYPE_INVALID)) {
    return false;
  }
  return !going_to_sleep;
}

}  // namespace

void LogindSleepSignal::ConnectionCloser::operator()(DBusConnection* connection) const {
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
}

LogindSleepSignal::LogindSleepSignal(Platform& platform, std::function<void()> on_wake)
    : on_wake_(std::move(on_wake)) {
  Error error;
  connection_.reset(dbus_bus_get_private(DBUS_BUS_SYSTEM, error.Get()));
  if (!connection_)
    return;  // no system bus: the clock check covers it
  // libdbus ends the process when a bus connection drops unless told otherwise.
  dbus_connection_set_exit_on_disconnect(connection_.get(), FALSE);
  dbus_bus_add_match(connection_.get(), kSleepMatch, error.Get());
  if (error.IsSet())
    return;
  owner_ = LogindOwner(connection_.get());
  if (owner_.empty())
    return;  // no logind on this bus
  int bus_fd = -1;
  if (!dbus_connection_get_unix_fd(connection_.get(), &bus_fd))
    return;
  watch_ = FdWatch(platform, bus_fd, [this] { OnReadable(); });
  // Messages that arrived with the replies above are already buffered.
  OnReadable();
}

LogindSleepSignal::~LogindSleepSignal() {
  watch_.Reset();
}

void LogindSleepSignal::OnReadable() {
  DBusConnection* connection = connection_.get();
  dbus_connection_read_write(connection, 0);
  while (Message message{dbus_connection_pop_message(connection)}) {
    if (!IsWakeSignal(message.get()))
      continue;
    const char* sender = dbus_message_get_sender(message.get());
    if (!sender)
      continue;
    if (owner_ != sender)
      owner_ = LogindOwner(connection);  // logind may have restarted
    if (owner_ == sender)
      on_wake_();
  }
  if (!dbus_connection_get_is_connected(connection))
    watch_.Reset();  // the bus went away: the clock check takes over
}

}  // namespace tiloma

#if defined(__SANITIZE_THREAD__)
// libdbus takes a connection's own lock and its I/O-path lock in either order by design, with
// the second one guarding the first; ThreadSanitizer's lock-order check cannot know that.
extern "C" const char* __tsan_default_suppressions() {
  return "deadlock:libdbus-1.so\n";
}
#endif
