#include "settingswindow/settings_window.h"

#include "core/app.h"

namespace tiloma {

// Filled in with the settings window.
void OpenSettingsWindow(App&) {}
void UpdateSettingsControlStates(App&) {}
void HandleSettingsControl(App&, int64_t) {}
void HideSettingsWindow(App& app) {
  app.platform.HideWindow(kSettingsWindow);
  app.state.SettingsWindowShown = false;
}
void PopulateSettingsWindow(App&, int64_t) {}
void FillScriptTable(App&, int64_t) {}
std::string ComposeStatusSummary(App&) {
  return {};
}

}  // namespace tiloma
