#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tiloma {

struct AppContext;
struct AppState;
struct StringTable;
class PrefsDocument;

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
bool LoadSettings(AppContext& app, const std::string& path);
// Writes the whole state to the file; false on any failure. Takes StateLock.
bool SaveSettings(AppContext& app, const std::string& path);

// Start-up: creates the settings folder, sets SettingsPath and loads it, installing the
// built-in scripts when the load fails. A settings file that exists but cannot be read is
// moved aside first (MoveUnreadableSettingsAside), so no later save destroys it.
void LoadSettingsAtStartup(AppContext& app);

// The document-level halves of load and save; they do not lock. Reading applies the clamps
// and installs the built-in scripts when the document holds no script group.
SettingsLoadReport ReadSettingsDocument(AppState& state, const StringTable& strings,
                                        PrefsDocument& document);
// Writes the five top-level keys and one group per script, normalising each script in place.
void WriteSettingsDocument(AppState& state, const StringTable& strings, PrefsDocument& document);

// The text between the first U+0002 and the first U+0003 after it; else the whole text.
std::string UnwrapPrefix(std::string_view text);

// Renames `path` to path + ".unreadable" (".unreadable.1", ".2", ... when taken); false when
// it could not be moved.
bool MoveUnreadableSettingsAside(const std::string& path);

}  // namespace tiloma
