#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/app_state.h"

namespace tiloma {

// The one script a bar module shows (--script N or --script NAME), whatever the others do.
struct ScriptPin {
  int64_t Number = 0;  // from 1, as the menu counts; 0 when the pin goes by name
  std::string Name;
  // Set for a script's own panel item: the first script whose ItemStableId it is.
  std::string StableId;
};

// Who a pinned item is to a panel across starts: its script's name and command, hashed
// (FNV-1a), so a reorder of the list keeps it and an edit of either makes it a new item.
std::string ItemStableId(const ScriptEntry& script);

// "3" pins the third script; anything else is a name. A script whose name is a number is
// pinned by its position.
ScriptPin ParseScriptPin(const std::string& text);

// The index the pin names in `scripts`, if there is such a script.
std::optional<int64_t> ResolvePin(const ScriptList& scripts, const ScriptPin& pin);

// Why the pin names no script, with the scripts that exist:
// there is no script "Mail" (the scripts are: 1 "Load", 2 "Battery")
std::string UnknownPinMessage(const ScriptList& scripts, const ScriptPin& pin);

// Makes the pinned script active in `state`. When the pin names nothing (a reload took the name
// away) ActiveIndex stays where it is, within the list, and the result is false. Does not lock.
bool HoldPin(AppState& state, const ScriptPin& pin);

}  // namespace tiloma
