#pragma once

namespace tiloma {

struct App;

// Start-up: reads StartAtLogin from the user defaults.
void ReadStartAtLogin(App& app);
// Menu command 12.
void ToggleStartAtLogin(App& app);

}  // namespace tiloma
