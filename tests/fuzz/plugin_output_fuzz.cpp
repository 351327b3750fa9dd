// libFuzzer target: the plugin output parser and the menu built from what it returns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/ids.h"
#include "base/utf8_text.h"
#include "exec/plugin_output.h"
#include "menubar/plugin_menu_items.h"

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

// Every item of the built menu has an id in the plugin range or opens a submenu, and no
// submenu is deeper than the parser allows.
size_t CheckMenu(const std::vector<tiloma::MenuItem>& items, int depth) {
  Require(depth < tiloma::kMaxPluginLevels);
  size_t count = 0;
  for (const tiloma::MenuItem& item : items) {
    ++count;
    if (item.ItemType == tiloma::MenuItem::Type::kSubmenu) {
      Require(!item.Submenu.empty());
      count += CheckMenu(item.Submenu, depth + 1);
    } else if (item.ItemType == tiloma::MenuItem::Type::kItem) {
      Require(item.Id >= tiloma::kMenuFirstPluginItem &&
              item.Id < tiloma::kMenuFirstPluginItem + tiloma::kMenuPluginItemCount);
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tiloma::PluginMenu menu = tiloma::ParsePluginOutput(input);
  Require(menu.Items.size() <= tiloma::kMaxPluginItems);
  Require(menu.TitleLines.size() <= tiloma::kMaxPluginTitleLines);
  int previous_limit = 0;
  for (const tiloma::PluginItem& item : menu.Items) {
    Require(item.Level >= 0 && item.Level < tiloma::kMaxPluginLevels);
    Require(item.Level <= previous_limit);
    previous_limit = item.ItemKind == tiloma::PluginItem::Kind::kItem ? item.Level + 1 : item.Level;
    Require(item.Text.size() <= 2 * tiloma::kMaxPluginLineBytes);
    // Valid text in, valid text out: the cuts never split a character.
    if (tiloma::IsValidUtf8(input))
      Require(tiloma::IsValidUtf8(item.Text));
  }
  Require(CheckMenu(tiloma::PluginMenuItems(menu.Items), 0) == menu.Items.size());
  return 0;
}
