#pragma once

namespace tiloma {

struct AppContext;

// Rebuilds the images, the menu, the icon choice and the table when the appearance changed.
void RefreshIconsForAppearance(AppContext& app);

}  // namespace tiloma
