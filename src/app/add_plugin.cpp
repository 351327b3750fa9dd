#include "app/add_plugin.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/app_state.h"
#include "context/script_ops.h"
#include "settings/plugin_script.h"
#include "settings/settings_store.h"

namespace tiloma {

bool AddPluginToSettings(const UserFolders& folders, const StringTable& strings,
                         const std::string& plugin_path, std::string* error) {
  auto fail = [error](std::string text) {
    if (error)
      *error = std::move(text);
    return false;
  };
  // The script runs from any working folder, so it keeps the file's absolute path.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(plugin_path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved)
    return fail(plugin_path + ": " + std::strerror(errno));
  std::optional<ScriptEntry> entry = ScriptForPluginFile(resolved.get(), error);
  if (!entry)
    return false;

  if (!folders.Config.empty())
    ::mkdir(folders.Config.c_str(), 0700);  // the XDG rule, as at start-up
  const std::string folder = SettingsFolder(folders);
  ::mkdir(folder.c_str(), 0700);
  const std::string settings_path = folder + "settings.scrp";

  AppState state;
  SettingsLoadReport report = LoadSettingsFile(state, settings_path);
  struct stat info {};
  if (!report.Opened && ::lstat(settings_path.c_str(), &info) == 0)
    return fail(settings_path + " cannot be read; the plugin was not added");
  {
    std::lock_guard lock(state.StateLock);
    if (!report.Opened)
      InstallDefaultScripts(state, strings);
    else
      CompleteSettings(state, strings);
    NormaliseScript(*entry, strings);
    state.ScriptList.push_back(std::move(*entry));
    state.ActiveIndex = static_cast<int64_t>(state.ScriptList.size()) - 1;
  }
  if (!SaveSettingsFile(SettingsOf(state), settings_path))
    return fail("cannot write " + settings_path);
  return true;
}

}  // namespace tiloma
