#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "menubar/status_menu.h"
#include "settings/plugin_folder.h"
#include "watch/plugin_folder_watch.h"

namespace tiloma {

// What the app keeps of the plugin folder between scans (app/plugin_folder_items.h).
struct PluginFolderState {
  // --plugin-folder: for this process it wins over the PluginFolder setting.
  std::string FlagFolder;
  // Set by RunApp for a long-running app: the folder is then watched, and this is what a
  // change in it does.
  std::function<void()> OnChanged;
  std::string Folder;  // in use, with "/" at its end; empty before the first sync
  bool Scanned = false;
  PluginFolderScan Scan;
  std::vector<std::string> Skipped;  // enabled plugins beyond kMaxFolderPlugins, by name
  int64_t OverCap = -1;              // how many there were at the last notice
  // Lines already written to standard error, so a rescan does not repeat them.
  std::set<std::string> Noticed;
  // The relative path each entry of the submenu stands for, by its place (kMenuFirst... + k).
  std::vector<std::string> MenuEntries;
  bool HasSubmenu = false;
  PluginsSubmenu Submenu;
  std::unique_ptr<PluginFolderWatch> Watch;
};

}  // namespace tiloma
