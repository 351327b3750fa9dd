#pragma once

#include <cstdint>

namespace tiloma {

struct AppContext;

// Index of the desktop under the mouse pointer (the later one on a shared edge), 0 when none
// contains it, -1 when there are no desktops.
int64_t DesktopUnderMouse(AppContext& app);
// Moves the settings window, keeping its size, to the centre of desktop `desktop`.
void CentreSettingsWindowOn(AppContext& app, int64_t desktop);

}  // namespace tiloma
