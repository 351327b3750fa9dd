/*
 * Support for tests that drive real GTK windows: a check of the environment, a loop that runs the
 * default main context until a condition holds, and searches over widgets and toplevels. The
 * widget pointers they return are borrowed, so a caller must not unref them.
 */
#include "desktop/desktop_test_environment.h"

#include <cstdlib>
#include <thread>

namespace tiloma::testing {

bool DesktopSessionAvailable() {
  const char* display = std::getenv("DISPLAY");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return display && display[0] && bus && bus[0] && std::getenv("TILOMA_DESKTOP_TESTS");
}

bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // Does not block, and sleeps only when no source was ready.
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

GtkWidget* FindWidget(GtkWidget* root, GType type) {
  if (!root)
    return nullptr;
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type))
    return root;
  if (!GTK_IS_CONTAINER(root))
    return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next)
    found = FindWidget(GTK_WIDGET(l->data), type);
  // Frees the list alone; the widgets in it still belong to their container.
  g_list_free(children);
  return found;
}

GtkWindow* FindToplevel(const std::string& title) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = toplevels; l && !found; l = l->next) {
    GtkWindow* window = GTK_WINDOW(l->data);
    const gchar* t = gtk_window_get_title(window);
    if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(window)))
      found = window;
  }
  g_list_free(toplevels);
  return found;
}

}  // namespace tiloma::testing
