#include <algorithm>
#include <mutex>

#include "core/app.h"
#include "core/refresh_cycle.h"
#include "core/script_ops.h"
#include "integration/dialogs.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "settings/settings_store.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/settings_window.h"

// What the buttons and the table of the settings window do.
namespace tiloma {
namespace {

// The window grows the list to this many entries; a file may bring more.
constexpr size_t kMostScriptsForNew = 32;

int64_t SelectedRow(App& app) {
  return app.platform.ControlValue(kScriptTable);
}

// Saves, rebuilds the menu and refills the window on `index` after a change of the list.
void SaveAndShow(App& app, int64_t index) {
  SaveSettings(app, app.state.SettingsPath);
  BuildStatusMenu(app);
  PopulateSettingsWindow(app, index);
}

void RunScript(App& app, const ScriptEntry& script) {
  SetStatusImage(app, script.SymbolName);
  ArmRefreshTimer(app, script.IntervalSec);
  StartRun(app);
}

void SelectTableRow(App& app) {
  int64_t row = SelectedRow(app);
  if (row < 0)
    return;
  int64_t active;
  {
    std::lock_guard lock(app.state.StateLock);
    active = app.state.ActiveIndex;
  }
  if (row != active)
    SwitchScript(app, row);
}

void NewScript(App& app) {
  ScriptEntry entry;
  entry.Name = LookupText(app.strings, "134");
  entry.Description = LookupText(app.strings, "135");
  entry.Command = "echo 'OK'";
  entry.ExtraPath = DefaultExtraPath();
  entry.SymbolName = "terminal";
  entry.IntervalSec = 10;
  entry.TimeoutSec = 5;
  entry.EmptyText = "--";
  entry.MaxLen = 45;
  entry.CleanOutput = 1;
  entry.ShowErrBadge = 1;
  int64_t index;
  {
    std::lock_guard lock(app.state.StateLock);
    app.state.ScriptList.push_back(entry);
    index = static_cast<int64_t>(app.state.ScriptList.size()) - 1;
    app.state.ActiveIndex = index;
  }
  SaveAndShow(app, index);
  SetStatusImage(app, entry.SymbolName);
  RefreshStatusToolTip(app, false);
  ArmRefreshTimer(app, entry.IntervalSec);
  StartRun(app);
}

void CopyScript(App& app) {
  int64_t row = SelectedRow(app);
  if (row < 0)
    return;
  ScriptEntry copy;
  {
    std::lock_guard lock(app.state.StateLock);
    ScriptList& list = app.state.ScriptList;
    if (row >= static_cast<int64_t>(list.size()))
      return;
    copy = list[static_cast<size_t>(row)];
    copy.Name += LookupText(app.strings, "103");
    list.insert(list.begin() + row + 1, copy);
    app.state.ActiveIndex = row + 1;
  }
  SaveAndShow(app, row + 1);
  // The tooltip follows with the next result.
  RunScript(app, copy);
}

void DeleteScript(App& app) {
  ActivateAndBeep(app);
  bool yes = ShowMessageBox(app, LookupText(app.strings, "132"),
                            LookupText(app.strings, "129") + "\n", MessageBoxKind::kYesNo);
  if (!yes || !app.platform.WindowExists(kSettingsWindow))
    return;
  int64_t row = SelectedRow(app);
  if (row < 0)
    return;
  bool refused = false;
  int64_t index = -1;
  {
    std::lock_guard lock(app.state.StateLock);
    ScriptList& list = app.state.ScriptList;
    auto n = static_cast<int64_t>(list.size());
    if (n <= 1) {
      refused = true;
    } else if (row < n) {
      list.erase(list.begin() + row);
      index = std::min(row, n - 2);
      app.state.ActiveIndex = index;
    }
  }
  if (refused) {
    ActivateAndBeep(app);
    ShowMessageBox(app, "Tiloma", LookupText(app.strings, "104") + "\n",
                   MessageBoxKind::kInformation);
    return;
  }
  if (index < 0)
    return;  // a row past the list: nothing to remove
  SaveAndShow(app, index);
  RunScript(app, SnapshotActiveScript(app.state, app.strings));
}

void ResetDefaults(App& app) {
  ActivateAndBeep(app);
  std::string question =
      LookupText(app.strings, "130") + "\n\r" + LookupText(app.strings, "131") + "\n";
  if (!ShowMessageBox(app, LookupText(app.strings, "132"), question, MessageBoxKind::kYesNo))
    return;
  int64_t font_size;
  {
    std::lock_guard lock(app.state.StateLock);
    InstallDefaultScripts(app.state, app.strings);
    font_size = app.state.FontSizePt;
  }
  SetStatusFont(app, std::clamp(font_size, kMinFontSizePt, kMaxFontSizePt));
  SaveAndShow(app, 0);
  RunScript(app, SnapshotActiveScript(app.state, app.strings));
}

}  // namespace

void UpdateSettingsControlStates(App& app) {
  Platform& p = app.platform;
  if (!p.WindowExists(kSettingsWindow))
    return;
  std::lock_guard lock(app.state.StateLock);
  bool no_selection = SelectedRow(app) < 0;
  bool full = app.state.ScriptList.size() > kMostScriptsForNew;
  for (int control : {kRunTestButton, kDeleteScriptButton, kMoveUpButton, kMoveDownButton})
    p.SetControlEnabled(control, !no_selection);
  p.SetControlEnabled(kNewScriptButton, !full);
  p.SetControlEnabled(kCopyScriptButton, !no_selection && !full);
}

void MoveSelectedScript(App& app, int64_t delta) {
  if (!app.platform.WindowExists(kSettingsWindow))
    return;
  int64_t row = SelectedRow(app);
  if (row < 0)
    return;
  int64_t target = row + delta;
  std::string symbol;
  {
    std::lock_guard lock(app.state.StateLock);
    ScriptList& list = app.state.ScriptList;
    if (target < 0 || target >= static_cast<int64_t>(list.size()) ||
        row >= static_cast<int64_t>(list.size())) {
      return;
    }
    ScriptEntry moved = std::move(list[static_cast<size_t>(row)]);
    list.erase(list.begin() + row);
    list.insert(list.begin() + target, moved);
    app.state.ActiveIndex = target;
    symbol = moved.SymbolName;
  }
  // The timer keeps its period and no run starts: the active script is the same one.
  SaveAndShow(app, target);
  SetStatusImage(app, symbol);
}

void HandleSettingsControl(App& app, int64_t control) {
  // Control events come from the window; without it there is nothing to act on.
  if (!app.platform.WindowExists(kSettingsWindow))
    return;
  switch (control) {
    case kScriptTable:
      SelectTableRow(app);
      break;
    case kNewScriptButton:
      NewScript(app);
      break;
    case kCopyScriptButton:
      CopyScript(app);
      break;
    case kMoveUpButton:
      MoveSelectedScript(app, -1);
      break;
    case kMoveDownButton:
      MoveSelectedScript(app, +1);
      break;
    case kDeleteScriptButton:
      DeleteScript(app);
      break;
    case kResetDefaultsButton:
      ResetDefaults(app);
      break;
    case kSaveScriptButton:
      ApplySettingsWindow(app);
      HideSettingsWindow(app);
      break;
    case kRunTestButton:
      ApplySettingsWindow(app);
      break;
    default:
      break;
  }
}

}  // namespace tiloma
