#pragma once

#include <cstdint>

#include "base/script_entry.h"

namespace tiloma {

// What a settings file holds: the scripts and the four application settings, apart from the
// state and its lock.
struct SettingsRecord {
  tiloma::ScriptList ScriptList;
  int64_t ActiveIndex = 0;
  int64_t Paused = 0;
  int64_t FontSizePt = 13;
  int64_t ShowToolTips = 1;

  bool operator==(const SettingsRecord&) const = default;
};

// Brings the record into its ranges, in place: every script's fields (ClampScriptFields),
// ActiveIndex into the list (0 when outside), FontSizePt into 10..13.
void ClampSettings(SettingsRecord& settings);

}  // namespace tiloma
