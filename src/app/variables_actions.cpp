/*
 * Opens the plugin variables window for an item's plugin or the settings list's selected one, and
 * runs the items of that plugin again after its buttons. Both ways in reduce a script to its
 * plugin file path, and that path later picks the items to restart.
 */
#include "app/variables_actions.h"

#include <mutex>
#include <string>

#include "app/app.h"
#include "app/refresh_cycle.h"
#include "app/stream_cycle.h"
#include "exec/plugin_variables.h"
#include "settingswindow/settings_window.h"
#include "settingswindow/variables_window.h"

namespace tiloma {

void OpenItemVariables(App& app, TrayItem& item) {
  OpenVariablesWindow(app, app.Variables, PluginFileOf(ItemScript(app, item)));
}

void OpenSelectedScriptVariables(App& app) {
  const int64_t row = app.platform.ControlValue(kScriptTable);
  std::string path;
  {
    // The lock covers only the copying of the path; with no valid row selected the path stays
    // empty.
    std::lock_guard lock(app.state.StateLock);
    const ScriptList& scripts = app.state.ScriptList;
    if (row >= 0 && row < static_cast<int64_t>(scripts.size()))
      path = PluginFileOf(scripts[static_cast<size_t>(row)]);
  }
  OpenVariablesWindow(app, app.Variables, path);
}

void HandleVariablesControl(App& app, int64_t control) {
  // Copied before the control runs, so the loop compares against the plugin the window had then.
  const std::string path = app.Variables.PluginPath;
  if (!RunVariablesControl(app, app.Variables, control))
    return;
  for (const auto& item : app.Items) {
    const ScriptEntry script = ItemScript(app, *item);
    if (PluginFileOf(script) != path)
      continue;
    // A stream keeps running while its script stays the same: this one starts again, with
    // the new values in its environment.
    if (IsStreamingScript(script))
      StopStream(*item);
    StartRun(app, *item);
  }
}

}  // namespace tiloma
