#pragma once

#include <vector>

#include "base/plugin_menu.h"
#include "platform/platform.h"

namespace tiloma {

// The status-menu items of a plugin's flat item list: an item followed by deeper ones opens
// them as its submenu (and so does nothing when clicked itself); item k has the id
// kMenuFirstPluginItem + k.
std::vector<MenuItem> PluginMenuItems(const std::vector<PluginItem>& items);

}  // namespace tiloma
