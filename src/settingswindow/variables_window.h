#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exec/plugin_variables.h"

namespace tiloma {

struct AppContext;

// The plugin whose variables the window shows, and what its values file held.
struct VariablesEditor {
  std::string PluginPath;
  std::vector<VariableDeclaration> Variables;
  // The values file as read: what the window does not edit is written back as it was.
  StoredValues Stored;
  // Part of the file could not be read (or it not at all): saving replaces that after asking.
  bool Unreadable = false;
};

// Opens the window for the plugin file at `path` (again, when it shows another plugin), with
// the stored values, the defaults for what is not stored or cannot be read, and a notice of
// what could not be read. False when the plugin declares no variable.
bool OpenVariablesWindow(AppContext& app, VariablesEditor& editor, const std::string& path);
void CloseVariablesWindow(AppContext& app, VariablesEditor& editor);

bool IsVariablesControl(int64_t control);
// What a button of the window does. True when the values were saved (the window is closed
// then, and the plugin should run at once).
bool RunVariablesControl(AppContext& app, VariablesEditor& editor, int64_t control);

}  // namespace tiloma
