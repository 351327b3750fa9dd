#include "settingswindow/window_placement.h"

#include "context/app_context.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/settings_window.h"

namespace tiloma {

int64_t DesktopUnderMouse(AppContext& app) {
  std::vector<Rect> desktops = app.platform.Desktops();
  if (desktops.empty())
    return -1;
  Point mouse = app.platform.MousePosition();
  for (auto i = static_cast<int64_t>(desktops.size()) - 1; i >= 0; --i) {
    const Rect& d = desktops[static_cast<size_t>(i)];
    bool inside =
        d.X <= mouse.X && mouse.X <= d.X + d.Width && d.Y <= mouse.Y && mouse.Y <= d.Y + d.Height;
    if (inside)
      return i;
  }
  return 0;
}

void CentreSettingsWindowOn(AppContext& app, int64_t desktop) {
  if (!app.platform.WindowExists(kSettingsWindow) || desktop < 0)
    return;
  std::vector<Rect> desktops = app.platform.Desktops();
  if (desktop >= static_cast<int64_t>(desktops.size()))
    return;
  const Rect& d = desktops[static_cast<size_t>(desktop)];
  // Integer division truncates toward zero, so a desktop smaller than the window gets a
  // corner left of or above its own.
  int x = d.X + (d.Width - kSettingsContentWidth) / 2;
  int y = d.Y + (d.Height - kSettingsContentHeight) / 2;
  app.platform.MoveWindow(kSettingsWindow, x, y);
}

}  // namespace tiloma
