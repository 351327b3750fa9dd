#pragma once

#include <string>

#include "platform/platform.h"

namespace tiloma {

struct App;
struct AppState;
struct StringTable;

struct SettingsLoadReport {
  bool Opened = false;      // the file could be opened and read
  bool HadScripts = false;  // it held at least one script group
};

// Loads a settings file into `state` (which may be a scratch state, not the app's own).
// Takes state.StateLock for the whole load.
SettingsLoadReport LoadSettingsFile(AppState& state, const StringTable& strings,
                                    const std::string& path);
// Writes `state` to the file; false on any failure. Takes state.StateLock.
bool SaveSettingsFile(AppState& state, const StringTable& strings, const std::string& path);

// The folder that holds settings.scrp, ending in "/": <config>/Tiloma/.
std::string SettingsFolder(const UserFolders& folders);

// Replaces ScriptList and the application settings from the file; false when it cannot be
// opened. Takes StateLock for the whole load.
bool LoadSettings(App& app, const std::string& path);
// Writes the whole state to the file; false on any failure. Takes StateLock.
bool SaveSettings(App& app, const std::string& path);

// Start-up: creates the settings folder, sets SettingsPath and loads it, installing the
// built-in scripts when the load fails.
void LoadSettingsAtStartup(App& app);

}  // namespace tiloma
