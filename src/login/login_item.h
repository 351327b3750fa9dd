#pragma once

namespace tiloma {

struct AppContext;

// Start-up: reads StartAtLogin from the user defaults.
void ReadStartAtLogin(AppContext& app);
// Menu command 12 (the caller shows the new state in the items' menus).
void ToggleStartAtLogin(AppContext& app);

}  // namespace tiloma
