/*
 * Turns a click in the settings window into an edit of the script list. RunSettingsControl picks
 * the command; each command reads the selected row from the table, edits the list and ActiveIndex
 * under StateLock, and returns a StateChange that tells the caller which row to show and what to
 * refresh. An empty result means there is nothing to follow up. Message boxes are shown without
 * the lock, so rows are checked against the list again once it is taken.
 */
#include <algorithm>
#include <mutex>
#include <optional>

#include "context/app_context.h"
#include "context/script_ops.h"
#include "dialogs/dialogs.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/settings_window.h"

// What the buttons and the table of the settings window do.
namespace tiloma {
namespace {

// The window grows the list to this many entries; a file may bring more.
constexpr size_t kMostScriptsForNew = 32;

// Negative when no row is selected; callers test for that before using it as an index.
int64_t SelectedRow(AppContext& app) {
  return app.platform.ControlValue(kScriptTable);
}

std::optional<StateChange> SelectTableRow(AppContext& app) {
  int64_t row = SelectedRow(app);
  if (row < 0)
    return std::nullopt;
  std::lock_guard lock(app.state.StateLock);
  // Picking the row that is already active reports no change, so the caller has nothing to apply.
  if (row == app.state.ActiveIndex)
    return std::nullopt;
  StateChange change;
  // The row to show is the one ActivateScript returns, not the one that was clicked.
  change.WindowRow = ActivateScript(app.state, row);
  return change;
}

std::optional<StateChange> NewScript(AppContext& app) {
  ScriptEntry entry = NewScriptEntry(app.strings);
  int64_t index;
  {
    // The lock spans the append and the index, so ActiveIndex matches the entry just added at the
    // end.
    std::lock_guard lock(app.state.StateLock);
    app.state.ScriptList.push_back(entry);
    index = static_cast<int64_t>(app.state.ScriptList.size()) - 1;
    app.state.ActiveIndex = index;
  }
  StateChange change;
  change.WindowRow = index;
  return change;
}

std::optional<StateChange> CopyScript(AppContext& app) {
  int64_t row = SelectedRow(app);
  if (row < 0)
    return std::nullopt;
  ScriptEntry copy;
  {
    std::lock_guard lock(app.state.StateLock);
    ScriptList& list = app.state.ScriptList;
    // The row came from the table before the lock was taken, so it is checked against the list as
    // it is now.
    if (row >= static_cast<int64_t>(list.size()))
      return std::nullopt;
    copy = list[static_cast<size_t>(row)];
    copy.Name += LookupText(app.strings, "103");
    // The copy goes directly below its source and becomes active: copying row 1 puts it at row 2.
    // For the last row the position equals the end of the list, which insert accepts.
    list.insert(list.begin() + row + 1, copy);
    app.state.ActiveIndex = row + 1;
  }
  StateChange change;
  change.WindowRow = row + 1;
  change.RefreshToolTip = false;  // the tooltip follows with the next result
  return change;
}

std::optional<StateChange> DeleteScript(AppContext& app) {
  ActivateAndBeep(app);
  bool yes = ShowMessageBox(app, LookupText(app.strings, "132"),
                            LookupText(app.strings, "129") + "\n", MessageBoxKind::kYesNo);
  // The window is looked up again after the question closes, and the row is read only then, so the
  // deletion acts on the selection as it stands after the answer.
  if (!yes || !app.platform.WindowExists(kSettingsWindow))
    return std::nullopt;
  int64_t row = SelectedRow(app);
  if (row < 0)
    return std::nullopt;
  bool refused = false;
  int64_t index = -1;
  {
    std::lock_guard lock(app.state.StateLock);
    ScriptList& list = app.state.ScriptList;
    auto n = static_cast<int64_t>(list.size());
    // The list keeps at least one script. The refusal is only noted here, so that its message box
    // opens after the lock is released.
    if (n <= 1) {
      refused = true;
    } else if (row < n) {
      list.erase(list.begin() + row);
      // The entry that moved up into the gap becomes active, or the new last one if the end was
      // removed. With 3 scripts, deleting row 2 gives min(2, 1) = 1, and deleting row 0 gives 0.
      index = std::min(row, n - 2);
      app.state.ActiveIndex = index;
    }
  }
  if (refused) {
    ActivateAndBeep(app);
    ShowMessageBox(app, "Tiloma", LookupText(app.strings, "104") + "\n",
                   MessageBoxKind::kInformation);
    return std::nullopt;
  }
  if (index < 0)
    return std::nullopt;  // a row past the list: nothing to remove
  StateChange change;
  change.WindowRow = index;
  change.RefreshToolTip = false;
  return change;
}

std::optional<StateChange> ResetDefaults(AppContext& app) {
  ActivateAndBeep(app);
  std::string question =
      LookupText(app.strings, "130") + "\n\r" + LookupText(app.strings, "131") + "\n";
  if (!ShowMessageBox(app, LookupText(app.strings, "132"), question, MessageBoxKind::kYesNo))
    return std::nullopt;
  {
    std::lock_guard lock(app.state.StateLock);
    InstallDefaultScripts(app.state, app.script_words);
  }
  StateChange change;
  change.ApplyFont = true;
  // The list was replaced as a whole, so the old selection means nothing and the first row is
  // shown.
  change.WindowRow = 0;
  change.RefreshToolTip = false;
  return change;
}

std::optional<StateChange> MoveSelectedScript(AppContext& app, int64_t delta) {
  if (!app.platform.WindowExists(kSettingsWindow))
    return std::nullopt;
  int64_t row = SelectedRow(app);
  if (row < 0)
    return std::nullopt;
  // The callers pass -1 for up and +1 for down; a target outside the list ends the command without
  // a change.
  int64_t target = row + delta;
  {
    std::lock_guard lock(app.state.StateLock);
    ScriptList& list = app.state.ScriptList;
    if (target < 0 || target >= static_cast<int64_t>(list.size()) ||
        row >= static_cast<int64_t>(list.size())) {
      return std::nullopt;
    }
    ScriptEntry moved = std::move(list[static_cast<size_t>(row)]);
    // The target is a position in the finished list, so it needs no correction after the erase.
    // Moving B down in A, B, C, D leaves A, C, D, and inserting at 2 gives A, C, B, D.
    list.erase(list.begin() + row);
    list.insert(list.begin() + target, moved);
    app.state.ActiveIndex = target;
  }
  StateChange change;
  change.WindowRow = target;
  change.RefreshToolTip = false;
  // The timer keeps its period and no run starts: the active script is the same one.
  change.Restart = false;
  return change;
}

}  // namespace

void UpdateSettingsControlStates(AppContext& app) {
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

// Commands for the table and the buttons start here. A control without a case gives an empty
// result, as does a command that was declined or had no row to work on.
std::optional<StateChange> RunSettingsControl(AppContext& app, int64_t control) {
  // Control events come from the window; without it there is nothing to act on.
  if (!app.platform.WindowExists(kSettingsWindow))
    return std::nullopt;
  switch (control) {
    case kScriptTable:
      return SelectTableRow(app);
    case kNewScriptButton:
      return NewScript(app);
    case kCopyScriptButton:
      return CopyScript(app);
    case kMoveUpButton:
      return MoveSelectedScript(app, -1);
    case kMoveDownButton:
      return MoveSelectedScript(app, +1);
    case kDeleteScriptButton:
      return DeleteScript(app);
    case kResetDefaultsButton:
      return ResetDefaults(app);
    // Both buttons take the same path: the window's fields are read, and what follows depends on
    // the StateChange that comes back.
    case kSaveScriptButton:
    case kRunTestButton:
      return ReadSettingsWindow(app);
    default:
      return std::nullopt;
  }
}

}  // namespace tiloma
