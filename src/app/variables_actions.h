#pragma once

#include <cstdint>

namespace tiloma {

struct App;
struct TrayItem;

// "Plugin Variables..." of an item's menu: the window for the item's plugin.
void OpenItemVariables(App& app, TrayItem& item);
// "Variables..." of the settings window: the window for the plugin selected in its list.
void OpenSelectedScriptVariables(App& app);
// A button of the variables window; after a save every item of the plugin runs at once.
void HandleVariablesControl(App& app, int64_t control);

}  // namespace tiloma
