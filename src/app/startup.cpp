#include "app/startup.h"

#include <unistd.h>

#include <mutex>

#include "app/app.h"
#include "app/panel_items.h"
#include "app/refresh_cycle.h"
#include "app/settings_file.h"
#include "context/script_ops.h"
#include "login/login_item.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "menubar/symbol_images.h"
#include "settingswindow/settings_window.h"

namespace tiloma {

bool StartUp(App& app, std::string* error) {
  // Scripts with an empty WorkDir start in the home folder.
  if (chdir(app.platform.Folders().Home.c_str()) != 0) {
    // Stays in the inherited directory.
  }
  UseStrings(app, LoadStringTable(ChooseLanguageCode(app.platform.PreferredLanguages())));
  BuildIconPresets(app);
  InstallDefaultScripts(app.state, app.script_words);
  LoadSettingsAtStartup(app);
  TrayItem& item = app.MainItem();
  if (item.Pin) {
    std::lock_guard lock(app.state.StateLock);
    if (!HoldPin(app.state, *item.Pin)) {
      if (error)
        *error = UnknownPinMessage(app.state.ScriptList, *item.Pin);
      return false;
    }
    FollowScript(*item.Pin, app.state.ScriptList);
  }

  WindowSpec hidden;
  hidden.Number = kHiddenMainWindow;
  hidden.Title = "Tiloma";
  hidden.Width = 1;
  hidden.Height = 1;
  hidden.Visible = false;
  if (app.platform.OpenWindow(hidden)) {
    app.platform.MoveWindow(kHiddenMainWindow, 0, 0);
    ArmRefreshTimer(app, item, ItemScript(app, item).IntervalSec);
  }

  ReadAttentionOnFailure(app);
  CreateItemView(app, item);

  item.Shown.PresentedScript = ItemScript(app, item);
  SetStatusImage(app, item.View, item.Shown.PresentedScript.SymbolName);
  RefreshStatusToolTip(app, item.View, item.Shown.PresentedScript, false);
  ReadStartAtLogin(app);
  SetStatusMenuItemCheck(item.View, kMenuStartAtLogin, app.state.StartAtLogin);
  // After the main item, so the panel registers them in list order behind it; before its
  // run, which an item of the active script's own runs for it.
  SyncPanelItems(app);
  StartRun(app, item);
  return true;
}

}  // namespace tiloma
