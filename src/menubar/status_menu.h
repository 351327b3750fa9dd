#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ids.h"
#include "base/item_presentation.h"
#include "i18n/string_table.h"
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

// The main item's "Plugins" submenu as the plugin folder's scan decides it: one entry per file
// in file-name order (at most kMenuFolderEntryCount), the k-th with the ids of place k.
struct PluginsSubmenu {
  enum class Kind {
    kToggle,         // an enabled or disabled plugin: checked while enabled
    kNotExecutable,  // offers "Make Executable"
    kSkipped,        // enabled, past the cap: shown, greyed
  };
  struct Entry {
    std::string Relative;
    Kind Is = Kind::kToggle;
    bool Enabled = true;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> Entries;
  bool operator==(const PluginsSubmenu&) const = default;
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
  const struct PluginsSubmenu* Plugins = nullptr;
};

// Every word of a status menu, looked up once for all the menus that are built together.
struct MenuWords {
  std::string Updated;
  std::string MoreScripts;  // follows the count of scripts the menu leaves out
  std::string RunNext;
  std::string CopyOutput;
  std::string Pause;
  std::string Resume;
  std::string RefreshNow;
  std::string Settings;
  std::string Donate;
  std::string StartAtLogin;
  std::string More;
  std::string About;
  std::string Export;
  std::string Import;
  std::string Feedback;
  std::string CheckUpdates;
  std::string Quit;
  std::string RemoveFromPanel;
  std::string OpenPluginFolder;
  std::string DisablePlugin;
  std::string PluginVariables;  // shown for a script whose plugin declares variables
  // The "Plugins" submenu's.
  std::string Plugins;
  std::string PluginSkipped;   // after a plugin past the cap
  std::string MakeExecutable;  // before a file that does not run
  std::string NotExecutable;   // its tooltip, %1 the file
  std::string NoPlugins;
};
MenuWords LookUpMenuWords(const StringTable& strings);

// Builds the item's menu from the script list and hands it to the item (in `words`).
void BuildStatusMenu(AppContext& app, ItemView& view, const MenuSource& source);
void BuildStatusMenu(AppContext& app, ItemView& view, const MenuSource& source,
                     const MenuWords& words);
void SetStatusMenuItemText(ItemView& view, int64_t id, std::string_view text);
void SetStatusMenuItemCheck(ItemView& view, int64_t id, bool checked);

}  // namespace tiloma
