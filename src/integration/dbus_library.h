#pragma once

#include <dbus/dbus.h>

namespace tiloma {

// libdbus, loaded when the sleep watch starts: it and what it links (libsystemd, libgcrypt,
// the compressors) are a fifth of the terminal mode's resident size, and only logind's sleep
// signal needs it. Named as the library names them, without the "dbus_" prefix.
struct DbusLibrary {
  void (*error_init)(DBusError*) = nullptr;
  void (*error_free)(DBusError*) = nullptr;
  dbus_bool_t (*error_is_set)(const DBusError*) = nullptr;
  DBusConnection* (*bus_get_private)(DBusBusType, DBusError*) = nullptr;
  void (*bus_add_match)(DBusConnection*, const char*, DBusError*) = nullptr;
  void (*connection_set_exit_on_disconnect)(DBusConnection*, dbus_bool_t) = nullptr;
  dbus_bool_t (*connection_get_unix_fd)(DBusConnection*, int*) = nullptr;
  dbus_bool_t (*connection_read_write)(DBusConnection*, int) = nullptr;
  DBusMessage* (*connection_pop_message)(DBusConnection*) = nullptr;
  dbus_bool_t (*connection_get_is_connected)(DBusConnection*) = nullptr;
  DBusMessage* (*connection_send_with_reply_and_block)(DBusConnection*, DBusMessage*, int,
                                                       DBusError*) = nullptr;
  void (*connection_close)(DBusConnection*) = nullptr;
  void (*connection_unref)(DBusConnection*) = nullptr;
  DBusMessage* (*message_new_method_call)(const char*, const char*, const char*,
                                          const char*) = nullptr;
  dbus_bool_t (*message_append_args)(DBusMessage*, int, ...) = nullptr;
  dbus_bool_t (*message_get_args)(DBusMessage*, DBusError*, int, ...) = nullptr;
  const char* (*message_get_sender)(DBusMessage*) = nullptr;
  dbus_bool_t (*message_is_signal)(DBusMessage*, const char*, const char*) = nullptr;
  void (*message_unref)(DBusMessage*) = nullptr;
};

// The loaded library, or none when it cannot be loaded (the clock check covers sleeps then).
const DbusLibrary* LoadDbusLibrary();

}  // namespace tiloma
