#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tiloma {

// While it lives, X errors of the requests made go unreported instead of ending the program
// (GDK's default): another client may have destroyed a window whose DestroyNotify GDK has not
// read yet. Nothing on other backends.
class IgnoreXErrors {
 public:
  explicit IgnoreXErrors(GtkWidget* widget) : display_(gtk_widget_get_display(widget)) {
    if (display_ && GDK_IS_X11_DISPLAY(display_))
      gdk_x11_display_error_trap_push(display_);
    else
      display_ = nullptr;
  }
  ~IgnoreXErrors() {
    if (display_)
      gdk_x11_display_error_trap_pop_ignored(display_);
  }
  IgnoreXErrors(const IgnoreXErrors&) = delete;
  IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

 private:
  GdkDisplay* display_;
};

}  // namespace tiloma
