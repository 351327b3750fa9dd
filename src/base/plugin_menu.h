#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tiloma {

// One line of a plugin's menu (the lines after the first "---"), as the status menu shows it.
struct PluginItem {
  enum class Kind { kItem, kSeparator };
  Kind ItemKind = Kind::kItem;
  int Level = 0;  // 0 is the status menu itself; each "--" in front goes one submenu deeper
  std::string Text;
  std::string Href;                    // href=: opened with the default handler
  std::string Program;                 // bash= or shell=: started directly, no shell
  std::vector<std::string> Arguments;  // param1= ... paramN=, in order
  bool Terminal = false;               // terminal=true runs Program in a terminal emulator
  bool Refresh = false;                // refresh=true: the script runs again after the click
  bool Disabled = false;
  bool Checked = false;
  std::string Image;  // image= or templateImage=: the decoded PNG bytes
  std::string ToolTip;

  bool operator==(const PluginItem&) const = default;
};

// A plugin run's output: the title lines (cycled in the panel) and the menu items in order.
struct PluginMenu {
  std::vector<std::string> TitleLines;
  std::vector<PluginItem> Items;

  bool operator==(const PluginMenu&) const = default;
};

// Bounds that keep a hostile or broken plugin from costing more than a menu is worth.
inline constexpr size_t kMaxPluginLineBytes = 64 * 1024;
inline constexpr size_t kMaxPluginItems = 500;
inline constexpr size_t kMaxPluginTitleLines = 100;
inline constexpr int kMaxPluginLevels = 8;  // the status menu and 7 submenus below it

}  // namespace tiloma
