#pragma once

#include <string>

namespace tiloma {

struct AppContext;

// The app's side of the settings file: the store reads and writes what it is given, and the app
// completes the state in its UI language (built-in scripts, names for blank names) around it.

// Writes the state, completed, to `path`, and keeps the completed state when the write succeeds;
// false on any failure. Takes StateLock for the copy and the put-back, not for the write.
bool SaveSettings(AppContext& app, const std::string& path);

// Start-up: creates the settings folder, sets SettingsPath and loads it, installing the
// built-in scripts when the load fails. A settings file that exists but cannot be read is
// moved aside first (MoveUnreadableSettingsAside), so no later save destroys it.
void LoadSettingsAtStartup(AppContext& app);

}  // namespace tiloma
