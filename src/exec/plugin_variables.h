#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tiloma {

// One of a plugin's <xbar.var> variables, with the value it runs with.
struct PluginVariable {
  std::string Name;  // [A-Za-z_][A-Za-z0-9_]*
  std::string Value;
  bool operator==(const PluginVariable&) const = default;
};

// The variables a plugin declares in its head, as xbar writes them:
//   # <xbar.var>string(VAR_NAME="default"): What it is.</xbar.var>
// (also number, boolean and select), each with its default value. Others are skipped.
std::vector<PluginVariable> DeclaredVariables(std::string_view head);

// `variables` with the values of a <plugin>.vars.json text ({"VAR_NAME": "value", "N": 3,
// "B": true}) in place of their defaults; names the plugin does not declare are left out, and
// a text that is not such an object changes nothing.
void ApplyStoredValues(std::vector<PluginVariable>& variables, std::string_view json);

// Both for the plugin file at `path`: its first 64 KiB and `path`.vars.json beside it.
std::vector<PluginVariable> PluginVariablesOf(const std::string& path);

}  // namespace tiloma
