#pragma once

#include <string>
#include <vector>

#include "exec/plugin_variables.h"
#include "platform/platform.h"

namespace tiloma {

struct StringTable;

// Control numbers of the plugin variables window, unique in the program.
inline constexpr int kVarsPluginLabel = 2800;
inline constexpr int kVarsNoticeText = 2801;
inline constexpr int kVarsResetButton = 2802;
inline constexpr int kVarsCancelButton = 2803;
inline constexpr int kVarsSaveButton = 2804;
// Variable i: its label at kVarsFirstRow + 2i (none for a check box), its control one above.
inline constexpr int kVarsFirstRow = 2810;

inline constexpr int kVarsContentWidth = 520;

inline int VariableLabelNumber(size_t index) {
  return kVarsFirstRow + 2 * static_cast<int>(index);
}
inline int VariableControlNumber(size_t index) {
  return VariableLabelNumber(index) + 1;
}

// What a variable is called in the window: its description with its name, else its name.
std::string VariableCaption(const VariableDeclaration& variable);

// The window for `variables`: the plugin's file name on top, `notice` below it when there is
// one, a row per variable (a check box for a boolean, else a label over a text field or a
// pop-up) and the buttons at the bottom.
WindowSpec VariablesWindowSpec(const StringTable& strings,
                               const std::vector<VariableDeclaration>& variables, bool with_notice);
std::vector<ControlSpec> VariablesControlSpecs(const StringTable& strings,
                                               const std::string& plugin_name,
                                               const std::vector<VariableDeclaration>& variables,
                                               const std::string& notice);

}  // namespace tiloma
