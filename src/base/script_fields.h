#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/script_entry.h"

namespace tiloma {

// How a field is kept in a script's group of the settings file.
enum class FieldStorage {
  kText,         // the text as it is (the reader trims it)
  kWrappedText,  // between U+0002 and U+0003, so that its outer spaces survive the reader
  kInteger,
  kFlag,        // 0 or 1, always written
  kFlagWhenOn,  // written "= 1" only when on, so files without it keep their bytes
};

// How the settings window shows a field and reads it back.
enum class FieldControl {
  kNone,
  kText,         // a text field, read as typed
  kTrimmedText,  // a text field, read without its outer spaces
  kSpin,
  kCheck,
  kSymbolChoice,  // the icon pop-up with the custom-symbol field: the window's own code
};

// One per-script setting: its key in the file, a new script's value (also the value of a group
// that lacks the key), the range normalising brings it into, and its settings window control.
// Text fields use Text and DefaultText; the others Integer and DefaultInteger.
struct ScriptField {
  std::string_view Key = {};
  FieldStorage Storage = FieldStorage::kText;
  std::string ScriptEntry::*Text = nullptr;
  int64_t ScriptEntry::*Integer = nullptr;
  std::string_view DefaultText = {};
  int64_t DefaultInteger = 0;
  int64_t Minimum = INT64_MIN;  // integers: normalising raises a smaller value to this
  bool TrimmedWhenNormalised = false;
  FieldControl Control = FieldControl::kNone;
  int ControlNumber = 0;  // in the settings window; settings_layout.h names them
};

// Every per-script setting, in the order the settings file writes them.
inline constexpr std::array kScriptFields = {
    ScriptField{.Key = "Name",
                .Text = &ScriptEntry::Name,
                .Control = FieldControl::kTrimmedText,
                .ControlNumber = 7},
    ScriptField{.Key = "Description",
                .Text = &ScriptEntry::Description,
                .Control = FieldControl::kText,
                .ControlNumber = 9},
    ScriptField{.Key = "Command",
                .Text = &ScriptEntry::Command,
                .Control = FieldControl::kText,
                .ControlNumber = 11},
    ScriptField{.Key = "WorkDir",
                .Text = &ScriptEntry::WorkDir,
                .Control = FieldControl::kTrimmedText,
                .ControlNumber = 13},
    // The shell expands $HOME inside the export's quotes: the user's own programs come first.
    ScriptField{.Key = "ExtraPath",
                .Text = &ScriptEntry::ExtraPath,
                .DefaultText = "$HOME/.local/bin:/usr/local/bin",
                .TrimmedWhenNormalised = true,
                .Control = FieldControl::kTrimmedText,
                .ControlNumber = 15},
    ScriptField{.Key = "SymbolName",
                .Text = &ScriptEntry::SymbolName,
                .Control = FieldControl::kSymbolChoice},
    ScriptField{.Key = "IntervalSec",
                .Storage = FieldStorage::kInteger,
                .Integer = &ScriptEntry::IntervalSec,
                .DefaultInteger = 10,
                .Minimum = 1,
                .Control = FieldControl::kSpin,
                .ControlNumber = 27},
    ScriptField{.Key = "TimeoutSec",
                .Storage = FieldStorage::kInteger,
                .Integer = &ScriptEntry::TimeoutSec,
                .DefaultInteger = 5,
                .Minimum = 1,
                .Control = FieldControl::kSpin,
                .ControlNumber = 29},
    ScriptField{.Key = "Prefix",
                .Storage = FieldStorage::kWrappedText,
                .Text = &ScriptEntry::Prefix,
                .Control = FieldControl::kText,
                .ControlNumber = 17},
    ScriptField{.Key = "EmptyText",
                .Text = &ScriptEntry::EmptyText,
                .DefaultText = "--",
                .Control = FieldControl::kText,
                .ControlNumber = 19},
    ScriptField{.Key = "MaxLen",
                .Storage = FieldStorage::kInteger,
                .Integer = &ScriptEntry::MaxLen,
                .DefaultInteger = 45,
                .Minimum = 5,
                .Control = FieldControl::kSpin,
                .ControlNumber = 31},
    ScriptField{.Key = "CleanOutput",
                .Storage = FieldStorage::kFlag,
                .Integer = &ScriptEntry::CleanOutput,
                .DefaultInteger = 1,
                .Control = FieldControl::kCheck,
                .ControlNumber = 32},
    ScriptField{.Key = "ShowErrBadge",
                .Storage = FieldStorage::kFlag,
                .Integer = &ScriptEntry::ShowErrBadge,
                .DefaultInteger = 1,
                .Control = FieldControl::kCheck,
                .ControlNumber = 33},
    ScriptField{.Key = "PluginOutput",
                .Storage = FieldStorage::kFlagWhenOn,
                .Integer = &ScriptEntry::PluginOutput,
                .Control = FieldControl::kCheck,
                .ControlNumber = 43},
    ScriptField{.Key = "PanelItem",
                .Storage = FieldStorage::kFlagWhenOn,
                .Integer = &ScriptEntry::PanelItem,
                .Control = FieldControl::kCheck,
                .ControlNumber = 50},
    ScriptField{.Key = "Streaming",
                .Storage = FieldStorage::kFlagWhenOn,
                .Integer = &ScriptEntry::Streaming,
                .Control = FieldControl::kCheck,
                .ControlNumber = 46},
    ScriptField{.Key = "BlockletOutput",
                .Storage = FieldStorage::kFlagWhenOn,
                .Integer = &ScriptEntry::BlockletOutput,
                .Control = FieldControl::kCheck,
                .ControlNumber = 51},
};

constexpr bool IsTextField(const ScriptField& field) {
  return field.Storage == FieldStorage::kText || field.Storage == FieldStorage::kWrappedText;
}

// A script with every field at its default: the start of a new script, a built-in one, a
// plugin's and a group read from the file.
ScriptEntry DefaultScript();

// Brings every field into its range, in place: flags to 0 or 1, integers up to their minimum,
// texts trimmed where their row says so. Names no blank name (that needs the UI language).
void ClampScriptFields(ScriptEntry& entry);

}  // namespace tiloma
