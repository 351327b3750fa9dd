/*
 * Finds the desktop's preferred colour scheme over D-Bus and caches it. The first query connects
 * to the session bus, subscribes to changes and then reads the present value; later queries return
 * the cached field, which the signal handler overwrites. Replies and signals pass through the same
 * unwrapping step.
 */
#include "platform/desktop/portal_color_scheme.h"

#include <cstring>

namespace tiloma {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// Settings.Read wraps the value in one variant more than ReadOne does; both unwrap here.
ColorScheme SchemeOf(GVariant* value) {
  // Holds its own reference, so the loop can drop each layer while the caller's value stays
  // intact. A Read reply holding uint32 1 in two variants takes two rounds; a bare uint32 takes
  // none. Any other type gives kNone.
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  ColorScheme scheme = ColorScheme::kNone;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
    scheme = ColorSchemeFromPortalValue(g_variant_get_uint32(inner));
  g_variant_unref(inner);
  return scheme;
}

}  // namespace

PortalColorScheme::~PortalColorScheme() {
  if (bus_) {
    // The subscription holds a raw pointer to this object, so it must end before the object does.
    if (subscription_)
      g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
}

ColorScheme PortalColorScheme::Current() {
  if (asked_)
    return scheme_;
  // Set before anything can fail: without a bus or an answer, later calls return kNone at once
  // instead of blocking again.
  asked_ = true;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_)
    return scheme_;
  // Subscribed before the read, so a change made between the two is not missed.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
      &PortalColorScheme::OnSettingChanged, this, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, kPortal, kPortalPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
  if (reply) {
    GVariant* value = g_variant_get_child_value(reply, 0);
    scheme_ = SchemeOf(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  return scheme_;
}

void PortalColorScheme::OnSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar*, GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
    return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The two strings point into the parameters and are not freed; the value is a new reference,
  // released below.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (std::strcmp(name_space, kNamespace) == 0 && std::strcmp(key, kKey) == 0)
    static_cast<PortalColorScheme*>(self)->scheme_ = SchemeOf(value);
  g_variant_unref(value);
}

}  // namespace tiloma
