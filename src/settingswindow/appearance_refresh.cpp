/*
 * Swaps the icon images for a set that fits the light or dark appearance, then updates what shows
 * them. Selections are read first, since the icon choice and the table are refilled from the
 * rebuilt images and handed their old rows. The callback, if set, runs last.
 */
#include "settingswindow/appearance_refresh.h"

#include <mutex>

#include "context/app_context.h"
#include "context/script_ops.h"
#include "menubar/symbol_images.h"
#include "settingswindow/settings_window.h"

namespace tiloma {

void RefreshIconsForAppearance(AppContext& app) {
  const int64_t appearance = IsDarkAppearance(app) ? 1 : 0;
  // An empty preset list forces a build even when the appearance matches the recorded one.
  if (appearance == app.state.LastAppearance && !app.images.IconPresetList.empty())
    return;
  Platform& platform = app.platform;
  const bool window = platform.WindowExists(kSettingsWindow);
  const bool icon_choice = window && platform.ControlExists(kIconPresetPopup);
  const bool table = window && platform.ControlExists(kScriptTable);
  const int64_t icon_selected = icon_choice ? platform.ControlValue(kIconPresetPopup) : -1;
  int64_t row_selected = table ? platform.ControlValue(kScriptTable) : -1;

  FreeAllIcons(app);
  BuildIconPresets(app);
  if (icon_choice)
    RefillIconChoice(app, icon_selected);
  if (table) {
    if (row_selected < 0) {
      // The lock covers only this read; the table is filled after it is released.
      std::lock_guard lock(app.state.StateLock);
      row_selected = app.state.ActiveIndex;
    }
    FillScriptTable(app, row_selected);
  }
  if (app.OnIconsRebuilt)
    app.OnIconsRebuilt();  // the items' menus and images
}

}  // namespace tiloma
