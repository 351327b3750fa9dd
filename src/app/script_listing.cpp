#include "app/script_listing.h"

#include <mutex>

#include "base/app_state.h"
#include "context/script_ops.h"
#include "settings/settings_store.h"

namespace tiloma {

std::string ListScripts(const UserFolders& folders, const StringTable& strings) {
  AppState state;
  LoadSettingsFile(state, SettingsFolder(folders) + "settings.scrp");
  std::lock_guard lock(state.StateLock);
  CompleteSettings(state, strings);
  std::string listing;
  for (size_t i = 0; i < state.ScriptList.size(); ++i) {
    std::string name = state.ScriptList[i].Name;
    for (char& c : name) {
      if (c == '\t' || c == '\n' || c == '\r')
        c = ' ';  // one script, one line
    }
    listing += std::to_string(i + 1) + "\t" + name + "\n";
  }
  return listing;
}

}  // namespace tiloma
