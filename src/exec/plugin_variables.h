#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/script_entry.h"
#include "exec/vars_json.h"

namespace tiloma {

// One of a plugin's <xbar.var> variables, with the value it runs with.
struct PluginVariable {
  std::string Name;  // [A-Za-z_][A-Za-z0-9_]*
  std::string Value;
  bool operator==(const PluginVariable&) const = default;
};

// What a plugin says of one variable:
//   # <xbar.var>select(VAR_STYLE="small"): Which style. [small, normal, big]</xbar.var>
enum class VariableKind { kString, kNumber, kBoolean, kSelect };
struct VariableDeclaration {
  std::string Name;
  VariableKind Kind = VariableKind::kString;
  std::string Default;
  std::string Description;
  std::vector<std::string> Options;  // a select's choices (its default alone when it lists none)
  bool operator==(const VariableDeclaration&) const = default;
};

// A plugin takes at most this many variables; the ones beyond are counted, not read.
inline constexpr size_t kMaxDeclaredVariables = 100;

struct VariableDeclarations {
  std::vector<VariableDeclaration> Variables;
  size_t Malformed = 0;  // tags that name no type we know, no valid name or no closed value
  size_t BeyondCap = 0;  // well-formed ones after the first kMaxDeclaredVariables
};

// The variables a plugin declares in its head, in order; a name given twice keeps the first.
VariableDeclarations ReadDeclarations(std::string_view head);
// The same as name and default value.
std::vector<PluginVariable> DeclaredVariables(std::string_view head);

// `variables` with the values of a <plugin>.vars.json text ({"VAR_NAME": "value", "N": 3,
// "B": true}) in place of their defaults; names the plugin does not declare are left out, as
// are values that are no string, number or boolean, and a text that is not such an object
// changes nothing.
void ApplyStoredValues(std::vector<PluginVariable>& variables, std::string_view json);

// The values file of the plugin file at `path`, and how it read.
enum class StoredFileState { kMissing, kRead, kNotJson, kTooLarge, kUnreadable };
struct StoredFile {
  StoredFileState State = StoredFileState::kMissing;
  StoredValues Values;  // empty unless kRead
};
std::string VarsFilePath(const std::string& plugin_path);
StoredFile ReadStoredFile(const std::string& plugin_path);

// The declarations of the plugin file at `path`, from its first 64 KiB.
VariableDeclarations DeclarationsOf(const std::string& path);
// The defaults of the plugin file at `path` with the stored values beside it.
std::vector<PluginVariable> PluginVariablesOf(const std::string& path);

// The plugin file of a script that shows plugin output and runs one file (its command one shell
// word naming it); empty for any other script.
std::string PluginFileOf(const ScriptEntry& script);
// True when the plugin file at `path` declares at least one variable; for a script, when it
// runs such a file (PluginFileOf).
bool DeclaresVariables(const std::string& path);
bool ScriptDeclaresVariables(const ScriptEntry& script);

// A stored value as the variable's value, when it fits the variable's kind: a number (or a text
// holding one) for a number, true or false for a boolean, one of the options for a select.
std::optional<std::string> FitStoredValue(const VariableDeclaration& variable,
                                          const StoredValue& stored);
// True for a number as JSON writes one ("-1.5e3"); blanks around it are not allowed.
bool IsJsonNumber(std::string_view text);
// What the values file keeps for `value` of `variable`: a number or a boolean as JSON's own, a
// text as a JSON string.
StoredValue StoredValueFor(const VariableDeclaration& variable, std::string_view value);

}  // namespace tiloma
