#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/ids.h"
#include "base/item_presentation.h"
#include "menubar/plugin_face.h"
#include "platform/platform.h"

namespace tiloma {

struct AppContext;

// One item's face on the platform: its status item (none when it could not be made) and
// whether its menu could be made.
struct ItemView {
  std::unique_ptr<StatusItem> Item;
  bool MenuExists = false;
  // What its plugin's last result asks of it; kept when the item is made again.
  PluginFace Face;
};

// What an item's menu shows besides the script list: the plugin menu of its last result and
// the script it is pinned to (none: the active one, which the check follows).
struct MenuSource {
  const ItemPresentation* Shown = nullptr;
  std::optional<int64_t> Pinned;
  // A script's own panel item: its plugin's items and the commands for that item only.
  bool OwnItem = false;
  // A plugin of the plugin folder (with OwnItem): its script is none of the list.
  bool FolderItem = false;
  // The main item's "Plugins" submenu, put before "More..."; none when there is no folder.
  const MenuItem* PluginsSubmenu = nullptr;
};

// Builds the item's menu from the script list and hands it to the item.
void BuildStatusMenu(AppContext& app, ItemView& view, const MenuSource& source);
void SetStatusMenuItemText(ItemView& view, int64_t id, std::string_view text);
void SetStatusMenuItemCheck(ItemView& view, int64_t id, bool checked);

}  // namespace tiloma
