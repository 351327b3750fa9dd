// A window on a screen smaller than itself: the frame keeps to the work area and the content
// scrolls inside it, so every control can still be reached. On a screen large enough the
// scroller is exactly the content's size and shows no scroll bars.
#include <algorithm>

#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/x_error_trap.h"

namespace tiloma {
namespace {

// The least content a shrunk window keeps, so that it stays a window one can scroll.
constexpr int kLeastWidth = 240;
constexpr int kLeastHeight = 160;

// What the window manager's frame adds to the window's width and height; nothing before the
// window is framed (and nothing without a window manager).
void FrameExtra(GtkWidget* window, int* width, int* height) {
  *width = *height = 0;
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk || !gtk_widget_get_mapped(window))
    return;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  *width = std::max(frame.width - gdk_window_get_width(gdk), 0);
  *height = std::max(frame.height - gdk_window_get_height(gdk), 0);
}

// Sets the scroller's content size to exactly `width` x `height`, in an order GTK accepts
// (the least must never exceed the most).
void SetContentSize(GtkScrolledWindow* scroller, int width, int height) {
  if (gtk_scrolled_window_get_min_content_width(scroller) == width &&
      gtk_scrolled_window_get_max_content_width(scroller) == width &&
      gtk_scrolled_window_get_min_content_height(scroller) == height &&
      gtk_scrolled_window_get_max_content_height(scroller) == height)
    return;  // unchanged: no new resize, so a configure event does not lead to another
  gtk_scrolled_window_set_max_content_width(scroller, -1);
  gtk_scrolled_window_set_max_content_height(scroller, -1);
  gtk_scrolled_window_set_min_content_width(scroller, width);
  gtk_scrolled_window_set_min_content_height(scroller, height);
  gtk_scrolled_window_set_max_content_width(scroller, width);
  gtk_scrolled_window_set_max_content_height(scroller, height);
}

}  // namespace

GdkMonitor* DesktopPlatform::MonitorFor(const WindowRecord& record, const Point* at) {
  GdkDisplay* display = gtk_widget_get_display(record.Window);
  if (!display)
    return nullptr;
  if (at)
    return gdk_display_get_monitor_at_point(display, at->X, at->Y);
  if (GdkWindow* gdk = gtk_widget_get_window(record.Window))
    return gdk_display_get_monitor_at_window(display, gdk);
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display))
    return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

Rect DesktopPlatform::FitWindowToScreen(int window, const Point* at) {
  auto it = windows_.find(window);
  if (it == windows_.end() || !it->second.Scroller)
    return {};
  const WindowRecord& record = it->second;
  // The monitor and the frame are asked of the X server, about a window another client may
  // have destroyed already.
  IgnoreXErrors quiet(record.Window);
  GtkRequisition content;
  gtk_widget_get_preferred_size(record.Content, nullptr, &content);
  int frame_width = 0, frame_height = 0;
  FrameExtra(record.Window, &frame_width, &frame_height);
  int width = content.width, height = content.height;
  if (GdkMonitor* monitor = MonitorFor(record, at)) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    width =
        std::min(width, std::max(area.width - frame_width, std::min(content.width, kLeastWidth)));
    height = std::min(height,
                      std::max(area.height - frame_height, std::min(content.height, kLeastHeight)));
  }
  SetContentSize(GTK_SCROLLED_WINDOW(record.Scroller), std::max(width, 1), std::max(height, 1));
  return Rect{0, 0, width + frame_width, height + frame_height};
}

}  // namespace tiloma
