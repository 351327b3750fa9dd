#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/app_state.h"
#include "base/settings_record.h"

namespace tiloma {

class PrefsDocument;
struct UserFolders;

// A load takes the first this many script groups: a hand-made or hostile file of a few hundred
// thousand would otherwise cost seconds to load and tens of megabytes at every save. The groups
// beyond are kept as they are (SettingsRecord::ScriptsBeyondCap) and written back.
inline constexpr size_t kMaxLoadedScripts = 1000;

struct SettingsLoadReport {
  bool Opened = false;      // the file could be opened and read
  bool HadScripts = false;  // it held at least one script group
};

// The store speaks no language: it reads and writes what is there. Blank names stay blank and a
// file without a script group leaves the list empty; the caller names and installs in the UI
// language (CompleteSettings in context/script_ops.h).

// Loads a settings file into `state` (which may be a scratch state, not the app's own): reads
// the file, then takes state.StateLock to put what it read. The state is untouched when the
// file cannot be read.
SettingsLoadReport LoadSettingsFile(AppState& state, const std::string& path);
// Reads a settings file into a record; the record is untouched when the file cannot be read.
SettingsLoadReport ReadSettingsFile(SettingsRecord& settings, const std::string& path);
// Writes the settings to the file as they are given; false on any failure. The caller brings
// them into range first (CompleteSettings); whatever it gives, a load brings back into range.
bool SaveSettingsFile(const SettingsRecord& settings, const std::string& path);

// A copy of what the settings file holds, taken under StateLock.
SettingsRecord SettingsOf(AppState& state);
// Puts the record's settings into the state. Takes StateLock.
void SetSettings(AppState& state, SettingsRecord settings);

// The folder that holds settings.scrp, ending in "/": <config>/Tiloma/.
std::string SettingsFolder(const UserFolders& folders);

// The document-level halves of load and save; they do not lock. Reading applies the clamps.
SettingsLoadReport ReadSettingsDocument(SettingsRecord& settings, PrefsDocument& document);
// Writes the five top-level keys and one group per script, as given.
void WriteSettingsDocument(const SettingsRecord& settings, PrefsDocument& document);

// The text between the first U+0002 and the first U+0003 after it; else the whole text.
std::string UnwrapPrefix(std::string_view text);

// Renames `path` to path + ".unreadable" (".unreadable.1", ".2", ... when taken); false when
// it could not be moved.
bool MoveUnreadableSettingsAside(const std::string& path);

}  // namespace tiloma
