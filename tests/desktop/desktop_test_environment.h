#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "desktop/dbus_probe.h"
#include "desktop/status_notifier_watcher.h"
#include "platform/platform.h"

namespace tiloma::testing {

// True when the tests run inside scripts/desktop-tests.sh (a display and a private bus).
bool DesktopSessionAvailable();

// Keeps the default main context going until `done` holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 10000);

// Finds the first widget of `type` under `root`, depth first.
GtkWidget* FindWidget(GtkWidget* root, GType type);
// A visible toplevel with this title, or null.
GtkWindow* FindToplevel(const std::string& title);

}  // namespace tiloma::testing
