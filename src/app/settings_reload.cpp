#include "app/settings_reload.h"

#include <mutex>

#include "app/app.h"
#include "app/apply_state_change.h"
#include "app/import_export.h"
#include "context/script_ops.h"
#include "settings/settings_store.h"

namespace tiloma {
namespace {

bool SameSettings(AppState& a, AppState& b) {
  std::scoped_lock lock(a.StateLock, b.StateLock);
  return a.ScriptList == b.ScriptList && a.ActiveIndex == b.ActiveIndex && a.Paused == b.Paused &&
         a.FontSizePt == b.FontSizePt && a.ShowToolTips == b.ShowToolTips &&
         a.ScriptsBeyondCap == b.ScriptsBeyondCap && a.PluginFolder == b.PluginFolder &&
         a.DisabledPlugins == b.DisabledPlugins;
}

}  // namespace

bool ReloadSettingsFile(App& app, const std::string& path,
                        const std::optional<FileIdentity>& expected) {
  auto before = IdentifyFile(path);
  if (!before || (expected && *before != *expected))
    return false;  // written again since: the watch reports the next version
  AppState scratch;
  SettingsLoadReport report = LoadSettingsFile(scratch, path);
  if (!report.Opened || !report.HadScripts || IdentifyFile(path) != before)
    return false;
  {
    std::lock_guard lock(scratch.StateLock);
    CompleteSettings(scratch, app.script_words);
  }
  SettingsRecord on_disk = SettingsOf(scratch);
  if (const std::optional<ScriptPin>& pin = app.MainItem().Pin) {
    // The tray's switches and pauses are not this module's: it goes on with its own script.
    std::scoped_lock lock(scratch.StateLock, app.state.StateLock);
    scratch.ActiveIndex = app.state.ActiveIndex;
    scratch.Paused = app.state.Paused;  // its pause is its own too
    HoldPin(scratch, *pin);
  }
  app.state.SettingsOnDisk = std::move(on_disk);
  if (SameSettings(scratch, app.state))
    return false;  // our own save, or an edit that changes nothing
  AdoptLoadedState(app.state, scratch);
  // Not saved back: a hand-edited file is not rewritten under its editor.
  ApplyStateChange(app, LoadedSettingsChange(false));
  return true;
}

}  // namespace tiloma
