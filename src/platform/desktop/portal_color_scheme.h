#pragma once

#include <gio/gio.h>

#include "platform/session_appearance.h"

namespace tiloma {

// The freedesktop portal's color-scheme, read once from the session bus (never starting a
// portal that is not running, one second at most) and kept up to date by its SettingChanged
// signal. kNone without a bus or a portal.
class PortalColorScheme {
 public:
  PortalColorScheme() = default;
  ~PortalColorScheme();
  PortalColorScheme(const PortalColorScheme&) = delete;
  PortalColorScheme& operator=(const PortalColorScheme&) = delete;

  ColorScheme Current();

 private:
  static void OnSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer self);

  bool asked_ = false;
  ColorScheme scheme_ = ColorScheme::kNone;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
};

}  // namespace tiloma
