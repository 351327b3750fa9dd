#include "app/apply_state_change.h"

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/plugin_actions.h"
#include "app/refresh_cycle.h"
#include "app/settings_file.h"
#include "context/script_ops.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "settingswindow/settings_window.h"

namespace tiloma {

void ApplyStateChange(App& app, const StateChange& change) {
  AppState& s = app.state;
  int64_t font_size;
  {
    std::lock_guard lock(s.StateLock);
    font_size = std::clamp(s.FontSizePt, kMinFontSizePt, kMaxFontSizePt);
  }
  if (change.Save && !IsPinnedModule(app))
    SaveSettings(app, s.SettingsPath);  // a failure is not reported
  for (const auto& item : app.Items)
    BuildItemMenu(app, *item);
  if (app.platform.WindowExists(kSettingsWindow)) {
    int64_t row = change.WindowRow;
    if (row < 0) {
      std::lock_guard lock(s.StateLock);
      row = s.ActiveIndex;
    }
    PopulateSettingsWindow(app, row);
  }
  for (const auto& item : app.Items) {
    // Read after the window: it may have settled which script is active.
    ScriptEntry shown = ItemScript(app, *item);
    ItemView& view = item->View;
    if (change.ApplyFont)
      SetStatusFont(view, font_size);
    RefreshStatusAttention(app, view, item->Shown);
    if (change.RefreshToolTip)
      RefreshStatusToolTip(app, view, shown, false);
    SetStatusImage(app, view, shown.SymbolName);
    if (change.Restart) {
      StopTitleCycle(*item);  // the next result brings the lines it has
      ArmRefreshTimer(app, *item, shown.IntervalSec);
      StartRun(app, *item);
    }
  }
}

}  // namespace tiloma
