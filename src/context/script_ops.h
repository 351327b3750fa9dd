#pragma once

#include <cstdint>
#include <optional>

#include "base/app_state.h"
#include "base/script_entry.h"
#include "base/settings_record.h"
#include "i18n/string_table.h"

namespace tiloma {

// The words of the script list in the UI language: looked up when the language is chosen, so
// completing, normalising and the built-in scripts need no table.
struct ScriptWords {
  std::string Untitled;  // a blank name's
  // The built-in scripts': names, descriptions (of both command sets) and the load's prefix.
  std::string LoadName, LoadDescription, LoadPrefix;
  std::string BatteryName, BatteryDescriptionMacOS, BatteryDescriptionLinux;
  std::string AddressName, AddressDescriptionMacOS, AddressDescriptionLinux;
};
ScriptWords LookUpScriptWords(const StringTable& strings);

// Brings a record into its valid ranges and names a blank name ("Untitled Script" in the table's
// language), in place. Does not lock.
void NormaliseScript(ScriptEntry& entry, const ScriptWords& words);
void NormaliseScript(ScriptEntry& entry, const StringTable& strings);

// A normalised copy of the active script (the "Default" record when the list is empty), and
// its index through `index` when given. Resets an ActiveIndex outside the list to 0.
ScriptEntry SnapshotActiveScript(AppState& state, const StringTable& strings,
                                 int64_t* index = nullptr);
// The same for the script at `at` while the list has one there; else the active one.
ScriptEntry SnapshotScript(AppState& state, const ScriptWords& words, std::optional<int64_t> at,
                           int64_t* index = nullptr);

// Which commands the built-in scripts run: the macOS originals or their Linux counterparts.
enum class DefaultCommandSet { kMacOS, kLinux };

// The extra PATH of the built-in scripts and of a new script.
std::string DefaultExtraPath(DefaultCommandSet commands = DefaultCommandSet::kLinux);

// Replaces ScriptList with the three built-in scripts and resets ActiveIndex, Paused,
// FontSizePt and ShowToolTips. Does not lock.
void InstallDefaultScripts(AppState& state, const StringTable& strings,
                           DefaultCommandSet commands = DefaultCommandSet::kLinux);
void InstallDefaultScripts(AppState& state, const ScriptWords& words,
                           DefaultCommandSet commands = DefaultCommandSet::kLinux);

// Makes script `target` active, wrapping: -1 is the last, n and beyond count from the start.
// An empty list keeps ActiveIndex. Returns the index it chose (0 for an empty list). Does not
// lock.
int64_t ActivateScript(AppState& state, int64_t target);

// What the settings store leaves to the UI language, done before a save and on a load before it
// is adopted: an empty list gets the built-in scripts; otherwise every script is normalised,
// ActiveIndex brought into the list and FontSizePt into its range. Does not lock.
void CompleteSettings(SettingsRecord& settings, const StringTable& strings);
void CompleteSettings(AppState& state, const StringTable& strings);
void CompleteSettings(SettingsRecord& settings, const ScriptWords& words);
void CompleteSettings(AppState& state, const ScriptWords& words);

// The settings window's new script: the defaults with its name, description, command and
// symbol in the table's language.
ScriptEntry NewScriptEntry(const StringTable& strings);

// Takes over the scripts and the four application settings that a load put into `loaded`.
void AdoptLoadedState(AppState& into, AppState& loaded);

}  // namespace tiloma
