#include "app/event_loop.h"

#include <mutex>

#include "app/about_links.h"
#include "app/app.h"
#include "app/blocklet_click.h"
#include "app/import_export.h"
#include "app/loop_run_start.h"
#include "app/menu_commands.h"
#include "app/plugin_actions.h"
#include "app/plugin_folder_items.h"
#include "app/refresh_cycle.h"
#include "app/settings_control.h"
#include "app/settings_reload.h"
#include "app/shutdown.h"
#include "app/stream_cycle.h"
#include "app/variables_actions.h"
#include "login/login_item.h"
#include "menubar/status_menu.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/settings_window.h"
#include "settingswindow/variables_window.h"
#include "update/update_check.h"

namespace tiloma {
namespace {

// The window's selected row is the active script: from a script's own item it opens on that
// script, which the main item then shows too, as after any selection in the window.
void OpenSettingsOn(App& app, TrayItem& item) {
  if (item.OwnPanelItem) {
    const std::optional<int64_t> index = PinnedIndex(app, item);
    int64_t active;
    {
      std::lock_guard lock(app.state.StateLock);
      active = app.state.ActiveIndex;
    }
    if (index && *index != active)
      SwitchScript(app, *index);
  }
  OpenSettingsWindow(app);
}

bool DispatchMenuCommand(App& app, TrayItem& item, int64_t id) {
  if (IsPluginItemId(id)) {
    ClickPluginItem(app, item, id);
    return true;
  }
  if (HandlePluginFolderCommand(app, item, id))
    return true;
  // A pinned item (a pinned module's, a script's own) keeps its script.
  if (id >= kMenuFirstScript) {
    if (!item.Pin)
      SwitchScript(app, id - kMenuFirstScript);
    return true;
  }
  switch (id) {
    case kMenuRunNext:
      if (!item.Pin)
        RunNextScript(app);
      break;
    case kMenuRunPrevious:
      if (!item.Pin)
        RunPreviousScript(app);
      break;
    case kMenuPluginVariables:
      OpenItemVariables(app, item);
      break;
    case kMenuRemoveFromPanel:
      if (item.OwnPanelItem)
        RemoveFromPanel(app, item);  // the item is gone afterwards
      break;
    case kMenuCopyOutput:
      CopyLastOutput(app, item);
      break;
    case kMenuPauseResume:
      TogglePause(app);
      break;
    case kMenuRefreshNow:
      if (app.RefreshElsewhere && app.RefreshElsewhere(item))
        break;                         // the tray runs it for this module
      if (!ClickStream(app, item, 1))  // a stream is sent the click instead
        StartRun(app, item);
      break;
    case kMenuSettings:
      if (app.OpenSettingsElsewhere)
        app.OpenSettingsElsewhere();
      else
        OpenSettingsOn(app, item);
      break;
    case kMenuExport:
      ExportSettings(app);
      break;
    case kMenuImport:
      ImportSettings(app);
      break;
    case kMenuAbout:
      ShowAboutBox(app);
      break;
    case kMenuDonate:
      OpenDonationPage(app);
      break;
    case kMenuStartAtLogin:
      ToggleStartAtLogin(app);
      for (const auto& each : app.Items)
        SetStatusMenuItemCheck(each->View, kMenuStartAtLogin, app.state.StartAtLogin);
      break;
    case kMenuFeedback:
      OpenFeedbackForm(app);
      break;
    case kMenuCheckUpdates:
      CheckForUpdates(app);
      break;
    case kMenuQuit:
    case kPlatformQuitCommand:
      app.state.QuitRequested = true;
      return false;
    default:
      break;  // 1, 2, 16..999, -2, -3 and the rest do nothing
  }
  return true;
}

// A remote pause names the state it wants; the menu item toggles.
void SetPaused(App& app, bool wanted) {
  bool paused;
  {
    std::lock_guard lock(app.state.StateLock);
    paused = app.state.Paused != 0;
  }
  if (paused != wanted)
    TogglePause(app);
}

void SwitchToScriptNumber(App& app, int64_t number) {
  int64_t scripts;
  {
    std::lock_guard lock(app.state.StateLock);
    scripts = static_cast<int64_t>(app.state.ScriptList.size());
  }
  if (number >= 1 && number <= scripts)  // the list may have shrunk since the request
    SwitchScript(app, number - 1);
}

// A tick of an item's timer, else nothing.
void DispatchTick(App& app, const Event& tick) {
  if (LoopRunTick(app, tick))
    return;
  for (const auto& item : app.Items) {
    if (StreamTick(app, *item, tick))
      return;
    if (item->RefreshTimer.Owns(tick)) {
      RefreshTick(app, *item);
      return;
    }
    if (item->TitleCycleTimer.Owns(tick)) {
      ShowNextTitleLine(app, *item);
      return;
    }
  }
}

bool IsSettingsControl(int64_t control) {
  return (control >= 0 && control <= 5) || (control >= 38 && control <= 40);
}

}  // namespace

bool DispatchEvent(App& app, Event event) {
  switch (event.Kind) {
    case EventKind::kMenuCommand:
      // Item 0 always exists: commands of no item (signals, a bar's input) are its. A click
      // in the menu of an item that is gone since does nothing.
      if (TrayItem* item = FindItem(app, event.Item)) {
        // A click on a streaming script's block goes to the script, as a bar's persist
        // blocks get theirs: the button on a line of its input.
        if (event.Button != 0 && ClickStream(app, *item, event.Button))
          return true;
        // A blocklet's block runs its script with the button, as i3blocks does.
        if (event.Button != 0 && ClickBlocklet(app, *item, event.Button))
          return true;
        return DispatchMenuCommand(app, *item, event.Id);
      }
      break;
    case EventKind::kCloseRequest:
      if (event.Window == kSettingsWindow)
        HideSettingsWindow(app);
      else if (event.Window == kPluginVariablesWindow)
        CloseVariablesWindow(app, app.Variables);
      break;
    case EventKind::kControlEvent:
      if (IsSettingsControl(event.Id))
        HandleSettingsControl(app, event.Id);
      else if (event.Id == kVariablesButton)
        OpenSelectedScriptVariables(app);
      else if (IsVariablesControl(event.Id))
        HandleVariablesControl(app, event.Id);
      break;
    case EventKind::kTimerTick:
      DispatchTick(app, event);
      break;
    case EventKind::kWokeFromSleep:
      for (const auto& item : app.Items)
        RefreshTick(app, *item);
      break;
    case EventKind::kRunResult:
      if (auto result = std::static_pointer_cast<RunResult>(std::move(event.Payload))) {
        if (TrayItem* item = FindItem(app, result->Item))
          PresentResult(app, *item, std::move(result));
      }
      break;
    case EventKind::kUpdateAvailable:
      HandleUpdateAvailable(app);
      break;
    case EventKind::kUpToDate:
      HandleUpToDate(app);
      break;
    case EventKind::kRemotePause:
      SetPaused(app, event.Id != 0);
      break;
    case EventKind::kRemoteRefresh:
      // A refresh asked from outside, as "Refresh Script Now" of each item it names.
      if (event.Id == 0)
        StartRuns(app);
      else
        ItemsShowing(app, event.Id - 1, true);
      break;
    case EventKind::kRemoteSwitch:
      if (!IsPinnedModule(app))
        SwitchToScriptNumber(app, event.Id);
      break;
    case EventKind::kStatusItemScroll:
      // Down goes on through the list, up goes back, as a list scrolls. Only an item that
      // follows the active script moves; one pinned to its script keeps it, as for a switch.
      if (TrayItem* item = FindItem(app, event.Item); item && !item->Pin && event.Id != 0)
        event.Id > 0 ? RunNextScript(app) : RunPreviousScript(app);
      break;
    case EventKind::kSettingsFileStable:
      if (auto identity = std::static_pointer_cast<FileIdentity>(std::move(event.Payload)))
        ReloadSettingsFile(app, app.state.SettingsPath, *identity);
      break;
    default:
      break;
  }
  return true;
}

void RunEventLoop(App& app, const std::function<bool()>& stop_after) {
  for (;;) {
    if (app.platform.WindowExists(kSettingsWindow))
      UpdateSettingsControlStates(app);
    Event event = app.platform.WaitEvent();
    if (app.OnLoopWake)
      app.OnLoopWake();
    if (!DispatchEvent(app, std::move(event)))
      break;
    if (stop_after && stop_after())
      break;
  }
  ShutDown(app);
}

}  // namespace tiloma
