#include "app/apply_state_change.h"

#include <algorithm>
#include <mutex>
#include <vector>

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
  // Which items there are; the new ones are shown and started with the rest below.
  PanelChange panel = ArrangePanelItems(app);
  if (app.platform.WindowExists(kSettingsWindow)) {
    int64_t row = change.WindowRow;
    if (row < 0) {
      std::lock_guard lock(s.StateLock);
      row = s.ActiveIndex;
    }
    PopulateSettingsWindow(app, row);
  }
  // What every item shows, read after the window: it may have settled which script is active.
  const ItemsShown items = ReadItemsShown(app);
  const std::vector<ScriptEntry>& shown = items.Scripts;
  const std::vector<MenuSource>& menus = items.Menus;
  const std::vector<ItemViewPlan> plans = PlanPanelViews(app, panel, items);
  // Then the status items, in the words looked up once for all of them: the new and moved
  // ones made, and every one given its menu and face.
  const StatusWords& words = app.Words.Status;
  OpenPanelViews(app, panel, plans, words);
  for (size_t k = 0; k < app.Items.size(); ++k) {
    TrayItem& item = *app.Items[k];
    BuildStatusMenu(app, item.View, menus[k], words.Menu);
    if (change.ApplyFont)
      SetStatusFont(item.View, font_size);
    RefreshStatusAttention(app, item.View, item.Shown);
    if (change.RefreshToolTip)
      RefreshStatusToolTip(app, item.View, shown[k], false, words.PausedLine);
    SetStatusImage(app, item.View, shown[k].SymbolName);
  }
  // The new items' first runs before the others restart: the main item then hands its run to
  // its script's own item when it has one.
  StartPanelRuns(app, panel);
  if (!change.Restart)
    return;
  // In list order: the main item's run may be its script's own item's, which then runs as
  // before when its turn comes.
  for (size_t k = 0; k < app.Items.size(); ++k) {
    TrayItem& item = *app.Items[k];
    // An item of its own script (not the main one) that runs as before keeps its run and
    // its timer's phase: a switch or an edit elsewhere does not make it flicker. Only how it
    // shows its output may have changed.
    if (item.Key == 0 || !RunStillCurrent(item, shown[k])) {
      StopTitleCycle(item);  // the next result brings the lines it has
      ArmRefreshTimer(app, item, shown[k].IntervalSec);
      StartRun(app, item);
    } else if (shown[k].PluginOutput == 0 && !item.Shown.LastTitle.empty()) {
      item.Shown.PresentedScript = shown[k];
      std::string title = ComposeStatusTitle(app, item, shown[k], item.Shown.LastOutput);
      if (title != item.Shown.LastTitle) {
        item.Shown.LastTitle = title;
        SetStatusTitle(item.View, title);
      }
    }
  }
}

}  // namespace tiloma
