#include "app/settings_file.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>

#include "base/file_io.h"
#include "context/app_context.h"
#include "context/script_ops.h"
#include "settings/settings_lock.h"
#include "settings/settings_merge.h"
#include "settings/settings_store.h"

namespace tiloma {
namespace {

bool MakeFolder(const std::string& folder) {
  struct stat info;
  if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return true;
  return ::mkdir(folder.c_str(), 0700) == 0;
}

}  // namespace

bool SaveSettings(AppContext& app, const std::string& path) {
  if (path.empty())
    return false;
  // Completed on a copy and put back only once written: a failed save changes nothing.
  SettingsRecord settings = SettingsOf(app.state);
  CompleteSettings(settings, app.script_words);
  const bool own_file = path == app.state.SettingsPath;
  std::optional<SettingsFileLock> lock;
  if (own_file) {
    // The settings folder may have been removed while the program ran; the save puts it back
    // rather than fail at every change. A folder an export was aimed at is not made up.
    EnsurePrivateFolder(FolderOf(path));
    lock.emplace(path);
    // Another process (an --add-plugin, an editor) may have written since we last read: its
    // edit is merged into ours, not written over.
    SettingsRecord theirs;
    if (ReadSettingsFile(theirs, path).HadScripts) {
      CompleteSettings(theirs, app.script_words);
      if (theirs != app.state.SettingsOnDisk)
        settings = MergeSettings(app.state.SettingsOnDisk, settings, theirs);
    }
  }
  if (!SaveSettingsFile(settings, path))
    return false;
  if (own_file)
    app.state.SettingsOnDisk = settings;
  std::lock_guard state_lock(app.state.StateLock);
  app.state.ScriptList = std::move(settings.ScriptList);
  app.state.ActiveIndex = settings.ActiveIndex;
  app.state.Paused = settings.Paused;
  app.state.FontSizePt = settings.FontSizePt;
  app.state.ShowToolTips = settings.ShowToolTips;
  app.state.ScriptsBeyondCap = std::move(settings.ScriptsBeyondCap);
  app.state.PluginFolder = std::move(settings.PluginFolder);
  app.state.DisabledPlugins = std::move(settings.DisabledPlugins);
  return true;
}

void LoadSettingsAtStartup(AppContext& app) {
  const UserFolders& folders = app.platform.Folders();
  // The XDG rule: a missing config folder is created 0700 before anything is written in it.
  if (!folders.Config.empty())
    MakeFolder(folders.Config);
  std::string folder = SettingsFolder(folders);
  MakeFolder(folder);  // a failure surfaces as failed saves
  app.state.SettingsPath = folder + "settings.scrp";
  bool loaded;
  {
    SettingsFileLock lock(app.state.SettingsPath);
    loaded = LoadSettingsFile(app.state, app.state.SettingsPath).Opened;
  }
  {
    std::lock_guard lock(app.state.StateLock);
    if (loaded)
      CompleteSettings(app.state, app.script_words);
    else
      InstallDefaultScripts(app.state, app.script_words);
  }
  if (loaded) {
    app.state.SettingsOnDisk = SettingsOf(app.state);
    return;
  }
  struct stat info;
  if (::lstat(app.state.SettingsPath.c_str(), &info) != 0)
    return;
  // Something the user wrote is there but could not be read; keep it out of the saves' way.
  // When it cannot be moved, no save may go over it: the program runs on its in-memory state.
  if (!MoveUnreadableSettingsAside(app.state.SettingsPath))
    app.state.SettingsPath.clear();
}

std::string PrepareSettingsPath(const UserFolders& folders) {
  if (!folders.Config.empty())
    ::mkdir(folders.Config.c_str(), 0700);  // the XDG rule, as at start-up
  const std::string folder = SettingsFolder(folders);
  ::mkdir(folder.c_str(), 0700);
  return folder + "settings.scrp";
}

bool LoadSettingsForEdit(AppState& state, const std::string& path, bool& opened) {
  opened = LoadSettingsFile(state, path).Opened;
  struct stat info {};
  return opened || ::lstat(path.c_str(), &info) != 0;
}

}  // namespace tiloma
