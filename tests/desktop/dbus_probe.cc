/*
 * Reads and drives an exported status item and its menu over the session bus, and hands the
 * replies back as text and plain structs. Requests go through Call, which gives null on failure
 * and keeps the reason in last_error_. Menu requests take two steps: the item's Menu property
 * names the menu's object, and that object is then asked. ItemOfProcess instead starts from a
 * process id and searches the bus connections for one that answers as an item.
 */
#include "desktop/dbus_probe.h"

#include <atomic>
#include <thread>

namespace tiloma::testing {
namespace {

constexpr int kCallTimeoutMs = 10000;

MenuNode ParseNode(GVariant* node) {
  MenuNode result;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  // The @ in the format hands out new references to both containers, so they are released at the
  // end.
  g_variant_get(node, "(i@a{sv}@av)", &result.Id, &props, &children);
  GVariantIter iter;
  g_variant_iter_init(&iter, props);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The key points into the dictionary and is not freed, while each value is a new reference and
  // has to be released in the loop.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    result.Props[key] = VariantText(value);
    // VariantText gives just a byte count for these, so the content is kept separately, zero bytes
    // included.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) {
      gsize size = 0;
      const void* data = g_variant_get_fixed_array(value, &size, 1);
      result.Bytes[key] = std::string(static_cast<const char*>(data), size);
    }
    g_variant_unref(value);
  }
  g_variant_iter_init(&iter, children);
  GVariant* child = nullptr;
  while (g_variant_iter_next(&iter, "v", &child)) {
    result.Children.push_back(ParseNode(child));
    g_variant_unref(child);
  }
  g_variant_unref(props);
  g_variant_unref(children);
  return result;
}

}  // namespace

// The result points into this tree and becomes invalid when the tree is replaced. An empty label
// matches the first node without one, since Prop gives an empty string for a missing property.
const MenuNode* MenuNode::Find(const std::string& label) const {
  if (Prop("label") == label)
    return this;
  for (const MenuNode& child : Children) {
    if (const MenuNode* found = child.Find(label))
      return found;
  }
  return nullptr;
}

std::pair<std::string, std::string> SplitItem(const std::string& item) {
  size_t slash = item.find('/');
  if (slash == std::string::npos)
    return {item, "/StatusNotifierItem"};
  // The slash stays with the path: ":1.5/a/b" gives ":1.5" and "/a/b".
  return {item.substr(0, slash), item.substr(slash)};
}

std::string VariantText(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
    return g_variant_get_string(value, nullptr);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
    return g_variant_get_boolean(value) ? "true" : "false";
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
    return std::to_string(g_variant_get_int32(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
    return std::to_string(g_variant_get_uint32(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING))
    return "<" + std::to_string(g_variant_n_children(value)) + " bytes>";
  // Strings are handled above because this printer would put quotes around them, and a quoted
  // object path could not be called.
  gchar* printed = g_variant_print(value, FALSE);
  std::string text = printed;
  g_free(printed);
  return text;
}

DbusProbe::DbusProbe() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address)
    return;
  // Opened by address, since the usual shared bus connection would be the same one an item in this
  // process uses. Without an address connection_ stays null and calls return null.
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
}

DbusProbe::~DbusProbe() {
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
}

GVariant* DbusProbe::Call(const std::string& bus, const std::string& path, const char* interface,
                          const char* method, GVariant* parameters, const GVariantType* reply) {
  if (!connection_)
    return nullptr;
  // Takes over a floating reference, so callers can pass a fresh g_variant_new and need not
  // release it. It is dropped after the join, when the helper thread no longer uses it.
  g_variant_ref_sink(parameters);
  GVariant* result = nullptr;
  GError* error = nullptr;
  std::atomic<bool> done = false;
  std::thread caller([&] {
    result = g_dbus_connection_call_sync(connection_, bus.c_str(), path.c_str(), interface, method,
                                         parameters, reply, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                         nullptr, &error);
    // Set after the result is stored. The wakeup that follows ends an iteration that is blocked
    // with nothing to do; without it the loop could sleep on although the reply is in.
    done = true;
    g_main_context_wakeup(g_main_context_default());
  });
  while (!done)
    g_main_context_iteration(g_main_context_default(), TRUE);
  caller.join();
  g_variant_unref(parameters);
  last_error_ = error ? std::string(method) + ": " + error->message : std::string();
  if (error)
    g_error_free(error);
  return result;
}

std::optional<std::string> DbusProbe::ItemProperty(const std::string& item,
                                                   const std::string& name) {
  auto [bus, path] = SplitItem(item);
  GVariant* reply = Call(bus, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()),
                         G_VARIANT_TYPE("(v)"));
  if (!reply)
    return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string text = VariantText(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

std::optional<std::string> DbusProbe::MenuPath(const std::string& item) {
  return ItemProperty(item, "Menu");
}

std::optional<MenuNode> DbusProbe::MenuLayout(const std::string& item) {
  auto menu = MenuPath(item);
  if (!menu)
    return std::nullopt;
  auto [bus, path] = SplitItem(item);
  const gchar* none[] = {nullptr};
  // Asks for the root, id 0, with its full depth, -1, and an empty name list, which means all
  // properties.
  GVariant* reply = Call(bus, *menu, "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii^as)", 0, -1, none), G_VARIANT_TYPE("(u(ia{sv}av))"));
  if (!reply)
    return std::nullopt;
  guint32 revision = 0;
  GVariant* layout = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  MenuNode root = ParseNode(layout);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return root;
}

std::optional<std::string> DbusProbe::ItemOfProcess(uint32_t pid) {
  GVariant* names = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListNames", g_variant_new("()"), G_VARIANT_TYPE("(as)"));
  if (!names)
    return std::nullopt;
  std::optional<std::string> found;
  GVariantIter* iter = nullptr;
  g_variant_get(names, "(as)", &iter);
  const gchar* name = nullptr;
  while (!found && g_variant_iter_next(iter, "&s", &name)) {
    // Unique names begin with a colon. Well-known names are skipped, as their owners are listed
    // under a unique name too.
    if (name[0] != ':')
      continue;
    GVariant* owner =
        Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"));
    // A connection may leave the bus after the listing, so a failed question moves on to the next
    // name.
    if (!owner)
      continue;
    guint32 owner_pid = 0;
    g_variant_get(owner, "(u)", &owner_pid);
    g_variant_unref(owner);
    std::string item = std::string(name) + "/org/ayatana/NotificationItem/com_vek_Tiloma";
    // A process can hold several connections, so a matching pid is not enough: the item must also
    // answer for its Id.
    if (owner_pid == pid && ItemProperty(item, "Id"))
      found = item;
  }
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

bool DbusProbe::Click(const std::string& item, int32_t id) {
  auto menu = MenuPath(item);
  if (!menu)
    return false;
  auto [bus, path] = SplitItem(item);
  GVariant* reply =
      Call(bus, *menu, "com.canonical.dbusmenu", "Event",
           g_variant_new("(isvu)", id, "clicked", g_variant_new_string(""), 0u), nullptr);
  if (!reply)
    return false;
  g_variant_unref(reply);
  return true;
}

bool DbusProbe::CallItem(const std::string& item, const char* method, GVariant* parameters) {
  auto [bus, path] = SplitItem(item);
  GVariant* reply = Call(bus, path, "org.kde.StatusNotifierItem", method, parameters, nullptr);
  if (!reply)
    return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace tiloma::testing
