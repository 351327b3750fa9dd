#include "integration/logind_sleep_signal.h"

#include "integration/dbus_library.h"

#include <memory>
#include <string>

namespace tiloma {
namespace {

// Only called once LoadDbusLibrary succeeded: the constructor stops before otherwise.
const DbusLibrary& Dbus() {
  return *LoadDbusLibrary();
}

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSleepMatch =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";
constexpr int kCallTimeoutMs = 5000;

struct MessageUnref {
  void operator()(DBusMessage* message) const { Dbus().message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

class Error {
 public:
  Error() { Dbus().error_init(&error_); }
  ~Error() { Dbus().error_free(&error_); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  DBusError* Get() { return &error_; }
  bool IsSet() const { return Dbus().error_is_set(&error_); }

 private:
  DBusError error_;
};

// The unique name that owns org.freedesktop.login1 now; empty when nobody does. Asking logind
// itself (its PreparingForSleep property) both proves it is there and names its connection.
std::string LogindOwner(DBusConnection* connection) {
  Message call(Dbus().message_new_method_call(kLogindName, kLogindPath,
                                              "org.freedesktop.DBus.Properties", "Get"));
  if (!call)
    return {};
  const char* interface = kManagerInterface;
  const char* property = "PreparingForSleep";
  if (!Dbus().message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                  &property, DBUS_TYPE_INVALID)) {
    return {};
  }
  Error error;
  Message reply(Dbus().connection_send_with_reply_and_block(connection, call.get(), kCallTimeoutMs,
                                                            error.Get()));
  if (!reply || error.IsSet())
    return {};
  const char* sender = Dbus().message_get_sender(reply.get());
  return sender ? sender : "";
}

// True for PrepareForSleep(false): the machine has woken up.
bool IsWakeSignal(DBusMessage* message) {
  if (!Dbus().message_is_signal(message, kManagerInterface, "PrepareForSleep"))
    return false;
  dbus_bool_t going_to_sleep = TRUE;
  Error error;
  if (!Dbus().message_get_args(message, error.Get(), DBUS_TYPE_BOOLEAN, &going_to_sleep,
                               DBUS_TYPE_INVALID)) {
    return false;
  }
  return !going_to_sleep;
}

}  // namespace

void LogindSleepSignal::ConnectionCloser::operator()(DBusConnection* connection) const {
  Dbus().connection_close(connection);
  Dbus().connection_unref(connection);
}

LogindSleepSignal::LogindSleepSignal(Platform& platform, std::function<void()> on_wake)
    : on_wake_(std::move(on_wake)) {
  if (!LoadDbusLibrary())
    return;  // no libdbus: the clock check covers it
  Error error;
  connection_.reset(Dbus().bus_get_private(DBUS_BUS_SYSTEM, error.Get()));
  if (!connection_)
    return;  // no system bus: the clock check covers it
  // libdbus ends the process when a bus connection drops unless told otherwise.
  Dbus().connection_set_exit_on_disconnect(connection_.get(), FALSE);
  Dbus().bus_add_match(connection_.get(), kSleepMatch, error.Get());
  if (error.IsSet())
    return;
  owner_ = LogindOwner(connection_.get());
  if (owner_.empty())
    return;  // no logind on this bus
  int bus_fd = -1;
  if (!Dbus().connection_get_unix_fd(connection_.get(), &bus_fd))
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
  Dbus().connection_read_write(connection, 0);
  while (Message message{Dbus().connection_pop_message(connection)}) {
    if (!IsWakeSignal(message.get()))
      continue;
    const char* sender = Dbus().message_get_sender(message.get());
    if (!sender)
      continue;
    if (owner_ != sender)
      owner_ = LogindOwner(connection);  // logind may have restarted
    if (owner_ == sender)
      on_wake_();
  }
  if (!Dbus().connection_get_is_connected(connection))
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
