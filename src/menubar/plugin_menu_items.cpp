#include "menubar/plugin_menu_items.h"

#include "base/ids.h"

namespace tiloma {
namespace {

static_assert(kMenuPluginItemCount == static_cast<int64_t>(kMaxPluginItems));

// Builds the items of one level from `next` on, while they stay at `level`.
std::vector<MenuItem> BuildLevel(const std::vector<PluginItem>& items, size_t& next, int level) {
  std::vector<MenuItem> built;
  while (next < items.size() && items[next].Level >= level) {
    const size_t k = next++;
    const PluginItem& source = items[k];
    if (source.Level > level)
      continue;  // the parser never leaves such a gap; skipped rather than trusted
    if (source.ItemKind == PluginItem::Kind::kSeparator) {
      built.push_back(MenuItem::Separator());
      continue;
    }
    MenuItem item;
    item.Text = source.Text;
    item.Enabled = !source.Disabled;
    item.Checked = source.Checked;
    item.EncodedImage = source.Image;
    item.ToolTip = source.ToolTip;
    item.Markup = source.Markup;
    if (next < items.size() && items[next].Level > level) {
      item.ItemType = MenuItem::Type::kSubmenu;
      item.Submenu = BuildLevel(items, next, level + 1);
    } else {
      item.Id = kMenuFirstPluginItem + static_cast<int64_t>(k);
    }
    built.push_back(std::move(item));
  }
  return built;
}

}  // namespace

std::vector<MenuItem> PluginMenuItems(const std::vector<PluginItem>& items) {
  size_t next = 0;
  return BuildLevel(items, next, 0);
}

}  // namespace tiloma
