#pragma once

#include <string>

namespace tiloma {

struct AppContext;
struct AppState;
struct UserFolders;

// The app's side of the settings file: the store reads and writes what it is given, and the app
// completes the state in its UI language (built-in scripts, names for blank names) around it.

// Writes the state, completed, to `path`, and keeps the completed state when the write succeeds;
// false on any failure. Takes StateLock for the copy and the put-back, not for the write.
bool SaveSettings(AppContext& app, const std::string& path);

// Start-up: creates the settings folder, sets SettingsPath and loads it, installing the
// built-in scripts when the load fails. A settings file that exists but cannot be read is
// moved aside first (MoveUnreadableSettingsAside), so no later save destroys it.
void LoadSettingsAtStartup(AppContext& app);

// For an edit from outside a running instance (--add-plugin, --import-i3blocks): the settings
// file's path, its folders made (0700) as at start-up.
std::string PrepareSettingsPath(const UserFolders& folders);
// Reads `path` as it is into `state` (the caller holds its lock); false when the file is there
// but cannot be read, which an edit must not overwrite. `opened` says whether there was one.
bool LoadSettingsForEdit(AppState& state, const std::string& path, bool& opened);

}  // namespace tiloma
