#include "app/apply_state_change.h"

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/plugin_actions.h"
#include "app/refresh_cycle.h"
#include "context/script_ops.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "settings/settings_store.h"
#include "settingswindow/settings_window.h"

namespace tiloma {

void ApplyStateChange(App& app, const StateChange& change) {
  AppState& s = app.state;
  if (change.ApplyFont) {
    int64_t font_size;
    {
      std::lock_guard lock(s.StateLock);
      font_size = s.FontSizePt;
    }
    SetStatusFont(app, std::clamp(font_size, kMinFontSizePt, kMaxFontSizePt));
  }
  if (change.Save && !app.Pin)
    SaveSettings(app, s.SettingsPath);  // a failure is not reported
  BuildStatusMenu(app);
  if (app.platform.WindowExists(kSettingsWindow)) {
    int64_t row = change.WindowRow;
    if (row < 0) {
      std::lock_guard lock(s.StateLock);
      row = s.ActiveIndex;
    }
    PopulateSettingsWindow(app, row);
  }
  ScriptEntry active = SnapshotActiveScript(s, app.strings);
  SetStatusImage(app, active.SymbolName);
  RefreshStatusAttention(app);
  if (change.RefreshToolTip)
    RefreshStatusToolTip(app, false);
  if (change.UpdatePauseItem) {
    bool paused;
    {
      std::lock_guard lock(s.StateLock);
      paused = s.Paused != 0;
    }
    SetStatusMenuItemText(app, kMenuPauseResume, LookupText(app.strings, paused ? "42" : "43"));
  }
  if (change.Restart) {
    StopTitleCycle(app);  // the next result brings the lines it has
    ArmRefreshTimer(app, active.IntervalSec);
    StartRun(app);
  }
}

}  // namespace tiloma
