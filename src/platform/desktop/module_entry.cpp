// The module's one exported function: starts GTK and makes the desktop platform.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_config.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop_loader.h"

namespace {

void Explain(char* error, size_t size, const char* text) {
  if (error && size > 0)
    std::snprintf(error, size, "%s", text);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) tiloma::Platform* tiloma_desktop_create(
    const char* version, char* error, size_t error_size) {
  if (!version || std::strcmp(version, tiloma::build::kVersion) != 0) {
    Explain(error, error_size, "the desktop module belongs to another version of Tiloma");
    return nullptr;
  }
  // A tray program draws nothing with GL; probing it alone maps tens of megabytes.
  const bool set_gl = std::getenv("GDK_GL") == nullptr;
  if (set_gl)
    setenv("GDK_GL", "disable", 1);
  const bool opened = gtk_init_check(nullptr, nullptr);
  // GDK has read it; scripts started later must not inherit our setting.
  if (set_gl)
    unsetenv("GDK_GL");
  if (!opened) {
    Explain(error, error_size, "GTK cannot open the display");
    return nullptr;
  }
  // An X error nothing else traps ends the program by GDK's default; one trap that is never
  // popped keeps it running instead. Such errors come from another client destroying one of
  // our windows while GTK still draws into it (a window manager, xdotool). Traps pushed later
  // still see their own errors first.
  if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display))
    gdk_x11_display_error_trap_push(display);
  // The theme looks only in $XDG_DATA_DIRS and ~/.local: an install elsewhere adds its own.
  if (auto icons = tiloma::InstalledIconFolder())
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons->c_str());
  return new tiloma::DesktopPlatform();
}
