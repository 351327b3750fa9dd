/*
 * Opens libdbus at run time and fills one process-wide table of function pointers from it. The
 * first call does the loading; later calls get the same answer, a pointer to the table or null.
 * The table is given out complete or not at all, so a caller checks the one pointer and then uses
 * the entries without testing them.
 */
#include "integration/dbus_library.h"

#include <dlfcn.h>

#include <mutex>

#include "integration/library_symbols.h"

namespace tiloma {

const DbusLibrary* LoadDbusLibrary() {
  static std::once_flag once;
  static DbusLibrary dbus;
  static bool loaded = false;
  // Callers that arrive during the first load wait here, so the read of loaded below sees its
  // final value. The early return when dlopen fails also counts as the one run: a missing library
  // is not looked for again.
  std::call_once(once, [] {
    // Never unloaded: libdbus keeps global state for the life of the process.
    void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library)
      return;
    // One unresolved name leaves loaded false, and the entries already filled stay hidden behind
    // the null result.
    loaded = ResolveSymbol(library, "dbus_error_init", dbus.error_init) &&
             ResolveSymbol(library, "dbus_error_free", dbus.error_free) &&
             ResolveSymbol(library, "dbus_error_is_set", dbus.error_is_set) &&
             ResolveSymbol(library, "dbus_bus_get_private", dbus.bus_get_private) &&
             ResolveSymbol(library, "dbus_bus_add_match", dbus.bus_add_match) &&
             ResolveSymbol(library, "dbus_connection_set_exit_on_disconnect",
                           dbus.connection_set_exit_on_disconnect) &&
             ResolveSymbol(library, "dbus_connection_get_unix_fd", dbus.connection_get_unix_fd) &&
             ResolveSymbol(library, "dbus_connection_read_write", dbus.connection_read_write) &&
             ResolveSymbol(library, "dbus_connection_pop_message", dbus.connection_pop_message) &&
             ResolveSymbol(library, "dbus_connection_get_is_connected",
                           dbus.connection_get_is_connected) &&
             ResolveSymbol(library, "dbus_connection_send_with_reply_and_block",
                           dbus.connection_send_with_reply_and_block) &&
             ResolveSymbol(library, "dbus_connection_close", dbus.connection_close) &&
             ResolveSymbol(library, "dbus_connection_unref", dbus.connection_unref) &&
             ResolveSymbol(library, "dbus_message_new_method_call", dbus.message_new_method_call) &&
             ResolveSymbol(library, "dbus_message_append_args", dbus.message_append_args) &&
             ResolveSymbol(library, "dbus_message_get_args", dbus.message_get_args) &&
             ResolveSymbol(library, "dbus_message_get_sender", dbus.message_get_sender) &&
             ResolveSymbol(library, "dbus_message_is_signal", dbus.message_is_signal) &&
             ResolveSymbol(library, "dbus_message_unref", dbus.message_unref);
  });
  return loaded ? &dbus : nullptr;
}

}  // namespace tiloma
