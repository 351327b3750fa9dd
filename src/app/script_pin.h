#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/app_state.h"
#include "i18n/string_table.h"

namespace tiloma {

// The one script a bar module shows (--script N or --script NAME), whatever the others do.
struct ScriptPin {
  ScriptPin() = default;
  ScriptPin(int64_t number, std::string name, std::string command = {})
      : Number(number), Name(std::move(name)), Command(std::move(command)) {}

  int64_t Number = 0;  // from 1, as the menu counts; 0 when the pin goes by name
  std::string Name;
  // Set once the pin follows its script (FollowScript): what tells it from others of its name.
  std::string Command;
  // Set for a script's own panel item: the first script whose ItemStableId it is.
  std::string StableId;
};

// Who a pinned item is to a panel across starts: its script's name and command, hashed
// (FNV-1a), so a reorder of the list keeps it and an edit of either makes it a new item.
std::string ItemStableId(const ScriptEntry& script);
// The hash the id is the text of, and the hash an id holds (none for a text that is no id).
uint64_t ItemStableHash(const ScriptEntry& script);
std::optional<uint64_t> StableIdHash(std::string_view id);
// Who a plugin folder's item is: its path below the folder, readable (a panel that sorts items
// by id, as xfce4-panel's Indicator plugin does, then shows them in file-name order) and a hash
// of the whole path, since the readable part keeps only letters, digits and "._-".
std::string FolderPluginStableId(std::string_view relative);

// "3" pins the third script; anything else is a name. A script whose name is a number is
// pinned by its position.
ScriptPin ParseScriptPin(const std::string& text);

// The index the pin names in `scripts`, if there is such a script. A pin by name takes the
// first script of that name whose command is the pin's, else the first of that name.
std::optional<int64_t> ResolvePin(const ScriptList& scripts, const ScriptPin& pin);

// Why the pin names no script, with the scripts that exist:
// there is no script "Mail" (the scripts are: 1 "Load", 2 "Battery")
std::string UnknownPinMessage(const ScriptList& scripts, const ScriptPin& pin);

// Makes the pin follow the script it names now by that script's name and command, wherever
// later edits of the list move it: a position names whatever moved there, not the script the
// module was started for. False, and the pin unchanged, when it names no script.
bool FollowScript(ScriptPin& pin, const ScriptList& scripts);

// The title of a pinned item whose script is gone: script "Mail" no longer exists.
std::string GonePinTitle(const StringTable& strings, const ScriptPin& pin);
std::string GonePinTitle(std::string text, const ScriptPin& pin);  // text: its words, %1 the name

// Makes the pinned script active in `state`. When the pin names nothing (a reload took the name
// away) ActiveIndex stays where it is, within the list, and the result is false. Does not lock.
bool HoldPin(AppState& state, const ScriptPin& pin);

}  // namespace tiloma
