/*
 * Saves the app's settings to a file the user picks in a panel, and replaces the running settings
 * from such a file after a yes/no question. Export completes the chosen path, creates its folder
 * and reports whether the save worked. Import loads into a separate AppState, and AdoptLoadedState
 * moves that into the live state only when the file held scripts. ApplyLoadedSettings then brings
 * the font, menu, settings window, icon and refresh timer in line with the live state and starts a
 * run, so it has to come after the adoption.
 */
#include "settings/import_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "core/app.h"
#include "core/refresh_cycle.h"
#include "core/script_ops.h"
#include "integration/dialogs.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "settings/local_time_format.h"
#include "settings/settings_store.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/settings_window.h"

namespace tiloma {
namespace {

constexpr const char* kTypePattern = "Preferences (*.scrp)|*.scrp|All Files (*.*)|*.*";

// Splits a suggested path at its last "/" into the panel's starting folder and name.
FilePanelRequest PanelFor(FilePanelKind kind, std::string title, const std::string& path) {
  FilePanelRequest request;
  request.Kind = kind;
  request.Title = std::move(title);
  request.TypePattern = kTypePattern;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    request.Name = path;
  } else {
    request.Folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    request.Name = path.substr(slash + 1);
  }
  return request;
}

// Creates the chosen file's folder (one level) when it is missing; a failure shows up when
// the file is written.
void MakeFolderOf(const std::string& path) {
  // A path may begin with a double quote, which is skipped so that it does not become part of the
  // folder name.
  size_t start = !path.empty() && path[0] == '"' ? 1 : 0;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash < start)
    return;
  std::string folder = path.substr(start, slash + 1 - start);
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return;
  mkdir(folder.c_str(), 0700);
}

}  // namespace

// Both locks are taken together, which std::scoped_lock does without deadlock, so the two states
// must be different objects. Fields not listed here stay as they were; SettingsPath is one, so a
// later save goes to the app's usual file and not to the imported one.
void AdoptLoadedState(AppState& into, AppState& loaded) {
  std::scoped_lock lock(into.StateLock, loaded.StateLock);
  into.ScriptList = std::move(loaded.ScriptList);
  into.ActiveIndex = loaded.ActiveIndex;
  into.Paused = loaded.Paused;
  into.FontSizePt = loaded.FontSizePt;
  into.ShowToolTips = loaded.ShowToolTips;
}

// StateLock is held only while a field is copied out, and is released before the calls that update
// the app.
void ApplyLoadedSettings(App& app, bool save_to_settings_path) {
  AppState& s = app.state;
  int64_t font_size;
  {
    std::lock_guard lock(s.StateLock);
    font_size = s.FontSizePt;
  }
  SetStatusFont(app, std::clamp(font_size, kMinFontSizePt, kMaxFontSizePt));
  if (save_to_settings_path)
    SaveSettings(app, s.SettingsPath);  // a failure is not reported
  BuildStatusMenu(app);
  if (app.platform.WindowExists(kSettingsWindow)) {
    int64_t active;
    {
      std::lock_guard lock(s.StateLock);
      active = s.ActiveIndex;
    }
    PopulateSettingsWindow(app, active);
  }
  ScriptEntry active = SnapshotActiveScript(s, app.strings);
  SetStatusImage(app, active.SymbolName);
  bool paused;
  {
    std::lock_guard lock(s.StateLock);
    paused = s.Paused != 0;
  }
  SetStatusMenuItemText(app, kMenuPauseResume, LookupText(app.strings, paused ? "42" : "43"));
  ArmRefreshTimer(app, active.IntervalSec);
  StartRun(app);
}

std::string DocumentsFolderOf(App& app) {
  std::string folder = app.platform.Folders().Documents;
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

// For 5 March 2024 at 14:07:09 the result is "Tiloma_05032024_0709_backup.scrp", the last four
// digits being minutes and seconds.
std::string SuggestedExportName(const std::tm& time) {
  return "Tiloma_" + FormatTime("%dd%mm%yyyy_%ii%ss", time) + "_backup.scrp";
}

// Looks from the end for a dot and gives up at the first space or slash: "v1.2 backup" has no
// extension, since the space is met before the dot. A dot directly after a slash starts a hidden
// name and does not count, as in "/home/.scrp".
bool PathHasExtension(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    char c = path[i];
    if (c == ' ' || c == '/')
      return false;
    if (c == '.')
      return i == 0 || (path[i - 1] != '/' && path[i - 1] != '\\');
  }
  return false;
}

std::string WithSettingsExtension(std::string path) {
  if (!PathHasExtension(path))
    path += ".scrp";
  return path;
}

void ExportSettings(App& app) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string suggested = DocumentsFolderOf(app) + SuggestedExportName(local);
  std::string path = app.platform.RunFilePanel(
      PanelFor(FilePanelKind::kSave, "Export Tiloma Settings", suggested));
  if (path.empty())
    return;
  path = WithSettingsExtension(std::move(path));
  MakeFolderOf(path);
  bool saved = SaveSettings(app, path);
  ActivateAndBeep(app);
  if (saved) {
    ShowMessageBox(app, "Tiloma", LookupText(app.strings, "109") + "\n\r" + path + "\n",
                   MessageBoxKind::kInformation);
  } else {
    ShowMessageBox(app, LookupText(app.strings, "110"),
                   LookupText(app.strings, "111") + "\n\r" + path + "\n", MessageBoxKind::kError);
  }
}

void ImportSettings(App& app) {
  std::string path =
      app.platform.RunFilePanel(PanelFor(FilePanelKind::kOpen, "Import Tiloma Settings",
                                         DocumentsFolderOf(app) + "Tiloma_backup.scrp"));
  if (path.empty())
    return;
  ActivateAndBeep(app);
  std::string question =
      LookupText(app.strings, "159") + "\n\r" + LookupText(app.strings, "160") + "\n";
  if (!ShowMessageBox(app, LookupText(app.strings, "128"), question, MessageBoxKind::kYesNo))
    return;

  // Loaded aside first: a file without a single script group (a picture, a note, an empty
  // file) must not replace the user's scripts with the built-in ones.
  AppState loaded;
  SettingsLoadReport report = LoadSettingsFile(loaded, app.strings, path);
  if (!report.Opened || !report.HadScripts) {
    ActivateAndBeep(app);
    ShowMessageBox(app, LookupText(app.strings, "110"),
                   LookupText(app.strings, "112") + "\r\n" + path + "\n", MessageBoxKind::kError);
    return;
  }
  // From here the old scripts are gone from memory, and passing true below also writes the new
  // ones over the settings file.
  AdoptLoadedState(app.state, loaded);
  ApplyLoadedSettings(app, true);
  ActivateAndBeep(app);
  ShowMessageBox(app, "Tiloma", LookupText(app.strings, "161") + "\r\n" + path + "\n",
                 MessageBoxKind::kInformation);
}

}  // namespace tiloma
