/*
 * Moves the settings out to a file the user picks and back in again. Both directions start from a
 * file panel, where an empty answer ends the command without a message, and both report the
 * outcome in a message box. An export writes the app's settings to the chosen path. An import
 * reads into a state of its own, completes that, and only then hands it to the app's state and
 * applies the change, so a refused file leaves the running settings as they were.
 */
#include "app/import_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/apply_state_change.h"
#include "app/settings_file.h"
#include "context/script_ops.h"
#include "dialogs/dialogs.h"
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
  // "/home/a/x.scrp" gives the folder "/home/a" and the name "x.scrp". For "/x.scrp" the slash is
  // at 0 and substr would give an empty folder, hence the explicit "/". Without a slash, Folder
  // keeps its default.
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
  // A leading quote is left out of the folder: for "/a/b.scrp with that quote in front, start is 1
  // and the last slash is at 3, so three characters from 1 give /a/.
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

StateChange LoadedSettingsChange(bool save_to_settings_path) {
  // The fields not set here keep StateChange's defaults, so changing a default there also changes
  // what a loaded state sets off.
  StateChange change;
  change.ApplyFont = true;
  change.Save = save_to_settings_path;
  change.RefreshToolTip = false;
  return change;
}

std::string DocumentsFolderOf(App& app) {
  std::string folder = app.platform.Folders().Documents;
  // An empty folder gets no slash: the callers' suggestion is then a bare file name, not a path in
  // the root folder.
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

std::string SuggestedExportName(const std::tm& time) {
  return "Tiloma_" + FormatTime("%dd%mm%yyyy_%ii%ss", time) + "_backup.scrp";
}

bool PathHasExtension(std::string_view path) {
  // Scans from the end, and the first space, "/" or "." decides: "a.b/c" and "my.file v2" have no
  // extension, "notes.scrp" has one. In "/x/.scrp" the dot follows a slash, so it does not count,
  // but in a bare ".scrp" it does.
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
  // Done before the save, so that the messages below name the path really used. Another extension,
  // as in "a.txt", is kept.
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
  SettingsLoadReport report = LoadSettingsFile(loaded, path);
  if (!report.Opened || !report.HadScripts) {
    ActivateAndBeep(app);
    ShowMessageBox(app, LookupText(app.strings, "110"),
                   LookupText(app.strings, "112") + "\r\n" + path + "\n", MessageBoxKind::kError);
    return;
  }
  {
    // This is the loaded state's own lock, not the app's, and it is released before
    // AdoptLoadedState gets that state.
    std::lock_guard lock(loaded.StateLock);
    CompleteSettings(loaded, app.script_words);
  }
  AdoptLoadedState(app.state, loaded);
  // Comes after the adoption because the change is applied from app.state.
  ApplyStateChange(app, LoadedSettingsChange(true));
  ActivateAndBeep(app);
  ShowMessageBox(app, "Tiloma", LookupText(app.strings, "161") + "\r\n" + path + "\n",
                 MessageBoxKind::kInformation);
}

}  // namespace tiloma
