#pragma once

#include <cstdint>
#include <string>

#include "menubar/status_menu.h"

namespace tiloma {

struct App;
struct PanelChange;
struct TrayItem;

// At most this many folder plugins get an item, as for the scripts' own items
// (kMaxPanelItems); the enabled ones beyond it in file-name order are listed as skipped.
inline constexpr int64_t kMaxFolderPlugins = 64;

// The plugin folder this app reads: --plugin-folder, else the PluginFolder setting, else
// $XDG_CONFIG_HOME/Tiloma/plugins/; with "/" at its end.
std::string CurrentPluginFolder(App& app);

// Makes the items of the folder's plugins match its last scan (scanning first when the folder
// is new): one item per executable, enabled file, in file-name order, after every other item.
// Items of files that stay keep their status item and run; a file whose identity changed runs
// again at once (a run in progress is of the old file: its result is dropped). Does
// nothing in a bar module that shows one line.
void SyncFolderPlugins(App& app);
// Its first step, as ArrangePanelItems (app/panel_items.h) takes it: the folder's items put as
// they are to be behind the others (all of them registered again when `all_moved`), and the
// "Plugins" submenu built.
void ArrangeFolderPlugins(App& app, PanelChange& change, bool all_moved);

// Scans the folder again and syncs, rebuilding the main item's menu when its "Plugins" submenu
// changed (what the folder's watch calls).
void RescanPluginFolder(App& app);

// Starts watching the folder (RunApp, for an app that runs on).
void WatchPluginFolder(App& app);

// The main item's "Plugins" submenu; null in a bar module.
const PluginsSubmenu* FolderPluginsSubmenu(App& app);

// The commands of the submenu and of a folder plugin's item; false for any other id.
bool HandlePluginFolderCommand(App& app, TrayItem& item, int64_t id);

}  // namespace tiloma
