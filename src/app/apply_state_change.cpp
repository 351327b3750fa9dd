#include "app/apply_state_change.h"

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/panel_items.h"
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
  // A new item starts its own run; the ones that stay go on through the steps below.
  SyncPanelItems(app);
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
    // An item of its own script (not the main one) that runs as before keeps its run and
    // its timer's phase: a switch or an edit elsewhere does not make it flicker. Only how it
    // shows its output may have changed.
    if (change.Restart && item->Key != 0 && RunStillCurrent(*item, shown)) {
      if (shown.PluginOutput == 0 && !item->Shown.LastTitle.empty()) {
        item->Shown.PresentedScript = shown;
        std::string title = ComposeStatusTitle(app, *item, shown, item->Shown.LastOutput);
        if (title != item->Shown.LastTitle) {
          item->Shown.LastTitle = title;
          SetStatusTitle(view, title);
        }
      }
      continue;
    }
    if (change.Restart) {
      StopTitleCycle(*item);  // the next result brings the lines it has
      ArmRefreshTimer(app, *item, shown.IntervalSec);
      StartRun(app, *item);
    }
  }
}

}  // namespace tiloma
