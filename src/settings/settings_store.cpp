#include "settings/settings_store.h"

#include <sys/stat.h>

#include <mutex>

#include "core/app.h"
#include "core/script_ops.h"

namespace tiloma {

std::string SettingsFolder(const UserFolders& folders) {
  return folders.Config + "/Tiloma/";
}

// Filled in with the settings store.
bool LoadSettings(App&, const std::string&) {
  return false;
}
bool SaveSettings(App&, const std::string&) {
  return false;
}
SettingsLoadReport LoadSettingsFile(AppState&, const StringTable&, const std::string&) {
  return {};
}

void LoadSettingsAtStartup(App& app) {
  std::string folder = SettingsFolder(app.platform.Folders());
  mkdir(folder.c_str(), 0700);
  app.state.SettingsPath = folder + "settings.scrp";
  if (!LoadSettings(app, app.state.SettingsPath)) {
    std::lock_guard lock(app.state.StateLock);
    InstallDefaultScripts(app.state, app.strings);
  }
}

}  // namespace tiloma
