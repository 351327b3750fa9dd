/*
 * Plays the session bus's StatusNotifierWatcher for the tests, on a thread with its own main
 * context, loop and connection. Items register through D-Bus calls, are kept in a list of bus name
 * plus object path, and leave it when their bus name loses its owner. The list is guarded by a
 * mutex, and a condition variable wakes waiting test threads on each change. The constructor
 * returns once the thread has finished its setup, and the destructor stops the loop and joins it.
 */
#include "desktop/status_notifier_watcher.h"

#include <chrono>

namespace tiloma::testing {
namespace {

constexpr const char* kWatcherXml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Runs on the watcher's thread. Both declared methods take one string, so it is unpacked before
// the name is looked at; a host's registration is answered but not recorded.
void OnMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
              const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
              gpointer data) {
  auto* watcher = static_cast<StatusNotifierWatcher*>(data);
  const gchar* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0)
    watcher->Register(sender ? sender : "", service ? service : "");
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* name, GError**, gpointer data) {
  return static_cast<StatusNotifierWatcher*>(data)->Property(name);
}

void OnNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
  const gchar* name = nullptr;
  const gchar* old_owner = nullptr;
  const gchar* new_owner = nullptr;
  // The &s formats borrow from `parameters`, so the strings are valid only during this callback.
  g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
  static_cast<StatusNotifierWatcher*>(data)->OwnerChanged(name, new_owner);
}

}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher() {
  thread_ = std::thread([this] { Run(); });
  std::unique_lock lock(mutex_);
  // context_ and loop_ are set before ready_ is raised under the mutex, so the destructor can use
  // them without a lock.
  changed_.wait(lock, [&] { return ready_; });
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
  // Through the loop's own context: a quit before the loop runs would be lost and the join
  // would wait for ever.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_, nullptr);
  g_source_attach(quit, context_);
  g_source_unref(quit);
  // The thread's callbacks use this object, so it must end before the members are destroyed.
  thread_.join();
}

void StatusNotifierWatcher::Run() {
  context_ = g_main_context_new();
  // GDBus delivers method calls and signals to the context that is the thread default at
  // registration. Pushing it before the connection is set up brings them to this loop, so they are
  // handled even while the test thread blocks.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address) {
    // A connection of its own, not the process-wide one that g_bus_get_sync shares, so closing it
    // at the end affects no other user.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
  }
  if (connection_) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {OnMethod, OnGetProperty, nullptr, {}};
    // The object and the owner watch are in place before the name is requested, so a client that
    // reacts to the name finds the object already exported.
    registration_ =
        g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner_watch_ = g_dbus_connection_signal_subscribe(
        connection_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnNameOwnerChanged, this,
        nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply)
      g_variant_unref(reply);
  }
  {
    // Raised without a connection as well, so the constructor does not hang on a missing bus; the
    // list then stays empty. The loop runs in that case too, for the destructor to quit.
    std::lock_guard lock(mutex_);
    ready_ = true;
  }
  changed_.notify_all();
  g_main_loop_run(loop_);
  // The loop has ended, so no callback runs during this cleanup. Closing the connection also makes
  // the bus release the watcher's name.
  if (connection_) {
    g_dbus_connection_signal_unsubscribe(connection_, owner_watch_);
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

// From sender ":1.42", the service "/org/example/Item" becomes ":1.42/org/example/Item", while
// "org.example.Item" becomes "org.example.Item/StatusNotifierItem" whoever sent it.
void StatusNotifierWatcher::Register(const std::string& sender, const std::string& service) {
  // An object path is paired with the sender; a bus name uses the protocol's default path.
  std::string item =
      !service.empty() && service[0] == '/' ? sender + service : service + "/StatusNotifierItem";
  {
    std::lock_guard lock(mutex_);
    // A repeated registration adds nothing and sends no second signal.
    for (const std::string& known : items_) {
      if (known == item)
        return;
    }
    items_.push_back(item);
  }
  changed_.notify_all();
  Emit("StatusNotifierItemRegistered", item);
}

void StatusNotifierWatcher::OwnerChanged(const std::string& name, const std::string& new_owner) {
  // A name that gained or changed its owner still exists, so its items stay.
  if (!new_owner.empty())
    return;
  std::vector<std::string> gone;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(items_, [&](const std::string& item) {
      // The character after the name must be a slash: when ":1.4" goes, ":1.42/StatusNotifierItem"
      // stays, since its next character is "2". The size check keeps that index in range.
      bool match = item.compare(0, name.size(), name) == 0 && item.size() > name.size() &&
                   item[name.size()] == '/';
      if (match)
        gone.push_back(item);
      return match;
    });
  }
  changed_.notify_all();
  // Signals are sent from the copy, after the lock is released.
  for (const std::string& item : gone)
    Emit("StatusNotifierItemUnregistered", item);
}

// Broadcasts to every listener, as no destination is given. It needs connection_, which the D-Bus
// callbacks leading here imply.
void StatusNotifierWatcher::Emit(const char* signal, const std::string& item) {
  g_dbus_connection_emit_signal(connection_, nullptr, "/StatusNotifierWatcher",
                                "org.kde.StatusNotifierWatcher", signal,
                                g_variant_new("(s)", item.c_str()), nullptr);
}

GVariant* StatusNotifierWatcher::Property(const std::string& name) {
  if (name == "RegisteredStatusNotifierItems") {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const std::string& item : Items())
      g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
  }
  // True even when no host has registered, so an item that asks is told there is one.
  if (name == "IsStatusNotifierHostRegistered")
    return g_variant_new_boolean(TRUE);
  // Of the declared properties only ProtocolVersion is left here, and its type is the int32
  // returned.
  return g_variant_new_int32(0);
}

// Returns a copy taken under the lock, so a test can read it while the watcher's thread changes
// the list.
std::vector<std::string> StatusNotifierWatcher::Items() {
  std::lock_guard lock(mutex_);
  return items_;
}

// With `present` true it waits for at least one item, with false for an empty list, and returns
// false on timeout. It blocks without running the default main context, unlike PumpUntil.
bool StatusNotifierWatcher::WaitForItems(bool present, int timeout_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return items_.empty() != present; });
}

}  // namespace tiloma::testing
