#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/script_entry.h"

namespace tiloma {

// One line of a script group that a load did not take (there were more groups than it takes):
// a key line or a comment, as the file had it.
struct KeptLine {
  bool Comment = false;
  std::string Key;  // key lines only
  std::string Text;
  bool operator==(const KeptLine&) const = default;
};
// The lines after one such group's header. The group is written back as it was, after the
// scripts that were loaded, so that a save never drops a user's script without a word.
using KeptScriptGroup = std::vector<KeptLine>;

// What a settings file holds: the scripts and the four application settings, apart from the
// state and its lock.
struct SettingsRecord {
  tiloma::ScriptList ScriptList;
  int64_t ActiveIndex = 0;
  int64_t Paused = 0;
  int64_t FontSizePt = 13;
  int64_t ShowToolTips = 1;
  std::vector<KeptScriptGroup> ScriptsBeyondCap;
  // Both written only when set: a file without them keeps its bytes.
  std::string PluginFolder;                  // empty: the default plugin folder
  std::vector<std::string> DisabledPlugins;  // relative to the plugin folder, sorted

  bool operator==(const SettingsRecord&) const = default;
};

// Brings the record into its ranges, in place: every script's fields (ClampScriptFields),
// ActiveIndex into the list (0 when outside), FontSizePt into 10..13.
void ClampSettings(SettingsRecord& settings);

}  // namespace tiloma
