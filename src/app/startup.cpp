#include "app/startup.h"

#include <unistd.h>

#include <mutex>

#include "app/app.h"
#include "app/refresh_cycle.h"
#include "context/script_ops.h"
#include "login/login_item.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "menubar/symbol_images.h"
#include "settings/settings_store.h"
#include "settingswindow/settings_window.h"

namespace tiloma {

bool StartUp(App& app, std::string* error) {
  // Scripts with an empty WorkDir start in the home folder.
  if (chdir(app.platform.Folders().Home.c_str()) != 0) {
    // Stays in the inherited directory.
  }
  app.strings = LoadStringTable(ChooseLanguageCode(app.platform.PreferredLanguages()));
  BuildIconPresets(app);
  InstallDefaultScripts(app.state, app.strings);
  LoadSettingsAtStartup(app);
  if (app.Pin) {
    std::lock_guard lock(app.state.StateLock);
    if (!HoldPin(app.state, *app.Pin)) {
      if (error)
        *error = UnknownPinMessage(app.state.ScriptList, *app.Pin);
      return false;
    }
  }

  WindowSpec hidden;
  hidden.Number = kHiddenMainWindow;
  hidden.Title = "Tiloma";
  hidden.Width = 1;
  hidden.Height = 1;
  hidden.Visible = false;
  if (app.platform.OpenWindow(hidden)) {
    app.platform.MoveWindow(kHiddenMainWindow, 0, 0);
    ArmRefreshTimer(app, SnapshotActiveScript(app.state, app.strings).IntervalSec);
  }

  ReadAttentionOnFailure(app);
  CreateStatusItem(app);

  app.state.PresentedScript = SnapshotActiveScript(app.state, app.strings);
  SetStatusImage(app, app.state.PresentedScript.SymbolName);
  RefreshStatusToolTip(app, false);
  StartRun(app);

  ReadStartAtLogin(app);
  SetStatusMenuItemCheck(app, kMenuStartAtLogin, app.state.StartAtLogin);
  return true;
}

}  // namespace tiloma
