#include "app/menu_commands.h"

#include <mutex>

#include "app/app.h"
#include "app/apply_state_change.h"
#include "app/refresh_cycle.h"
#include "app/settings_file.h"
#include "app/stream_cycle.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"

namespace tiloma {

void RunNextScript(App& app) {
  int64_t active;
  {
    std::lock_guard lock(app.state.StateLock);
    active = app.state.ActiveIndex;
  }
  SwitchScript(app, active + 1);
}

void RunPreviousScript(App& app) {
  int64_t active;
  {
    std::lock_guard lock(app.state.StateLock);
    active = app.state.ActiveIndex;
  }
  SwitchScript(app, active - 1);  // before the first this wraps to the last
}

void CopyLastOutput(App& app, TrayItem& item) {
  const ItemPresentation& s = item.Shown;
  const std::string& text = !s.LastOutput.empty() ? s.LastOutput : s.LastTitle;
  if (text.empty())
    return;
  app.platform.SetClipboardText(text);
  app.platform.Beep();
}

void RemoveFromPanel(App& app, TrayItem& item) {
  const std::optional<int64_t> index = PinnedIndex(app, item);
  if (!index)
    return;  // its script is gone: the next change of the list takes the item away
  {
    std::lock_guard lock(app.state.StateLock);
    app.state.ScriptList[static_cast<size_t>(*index)].PanelItem = 0;
  }
  StateChange change;
  change.RefreshToolTip = false;
  change.Restart = false;  // the other items show what they showed
  ApplyStateChange(app, change);
}

void TogglePause(App& app) {
  AppState& s = app.state;
  {
    std::lock_guard lock(s.StateLock);
    s.Paused = s.Paused == 0 ? 1 : 0;
  }
  if (!IsPinnedModule(app))  // a pinned module's pause is its own; the file stays the tray's
    SaveSettings(app, s.SettingsPath);
  bool paused;
  {
    std::lock_guard lock(s.StateLock);
    paused = s.Paused != 0;
  }
  for (const auto& item : app.Items) {
    SetStatusMenuItemText(item->View, kMenuPauseResume,
                          LookupText(app.strings, paused ? "42" : "43"));
    // Each item shows the pause at a glance, not only the menu.
    const ScriptEntry script = ItemScript(app, *item);
    SetStatusImage(app, item->View, script.SymbolName);
    RefreshStatusToolTip(app, item->View, script, false);
  }
  ApplyPauseToStreams(app, paused);
}

}  // namespace tiloma
