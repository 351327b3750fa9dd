#pragma once

#include <cstdint>

namespace tiloma {

struct App;

// A control event of the settings window, carried through to the menu, item, timer and run.
void HandleSettingsControl(App& app, int64_t control);
// Moves the selected script one place up (-1) or down (+1).
void MoveSelectedScript(App& app, int64_t delta);

}  // namespace tiloma
