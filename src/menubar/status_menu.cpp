#include "menubar/status_menu.h"

#include <mutex>
#include <string>

#include "base/utf8_text.h"
#include "context/app_context.h"
#include "i18n/string_table.h"
#include "menubar/plugin_menu_items.h"
#include "menubar/symbol_images.h"

namespace tiloma {
namespace {

MenuItem Item(int64_t id, std::string text) {
  MenuItem item;
  item.Id = id;
  item.Text = std::move(text);
  return item;
}

MenuItem TextItem(AppContext& app, int64_t id, std::string_view text_id) {
  return Item(id, LookupText(app.strings, text_id));
}

// One item per script, at most kMenuMaxScripts, then the line that counts the rest.
void AddScriptItems(AppContext& app, int64_t active, std::vector<MenuItem>& items) {
  std::lock_guard lock(app.state.StateLock);
  const ScriptList& scripts = app.state.ScriptList;
  for (size_t k = 0; k < scripts.size(); ++k) {
    const auto position = static_cast<int64_t>(k);
    if (position == kMenuMaxScripts) {
      MenuItem more = Item(kMenuMoreScripts, "... (" + std::to_string(scripts.size() - k) +
                                                 LookupText(app.strings, "46"));
      more.Enabled = false;
      items.push_back(std::move(more));
      break;
    }
    MenuItem item = Item(kMenuFirstScript + position, scripts[k].Name);
    item.Image = ImageForSymbol(app, scripts[k].SymbolName);
    if (item.Image)
      item.SymbolName = TrimSpaces(scripts[k].SymbolName);
    item.Checked = position == active;
    item.Toggle = true;  // the active one's check moves; every script keeps its place and image
    items.push_back(std::move(item));
  }
}

// The active plugin script's own menu, from its last accepted result, and a separator.
void AddPluginItems(AppContext& app, const ItemPresentation* shown, int64_t active,
                    std::vector<MenuItem>& items) {
  AppState& s = app.state;
  if (!shown || shown->PluginScriptIndex != active || shown->PresentedPlugin.Items.empty())
    return;
  {
    std::lock_guard lock(s.StateLock);
    // Turned off since: the items go at once, not with the next result.
    if (active < 0 || active >= static_cast<int64_t>(s.ScriptList.size()) ||
        s.ScriptList[static_cast<size_t>(active)].PluginOutput == 0)
      return;
  }
  std::vector<MenuItem> plugin = PluginMenuItems(shown->PresentedPlugin.Items);
  items.insert(items.end(), std::make_move_iterator(plugin.begin()),
               std::make_move_iterator(plugin.end()));
  items.push_back(MenuItem::Separator());
  // A plugin's own "---" draws the same line as ours: a heading says where ours begin.
  MenuItem header = Item(kMenuOwnItemsHeader, "Tiloma");
  header.Enabled = false;
  items.push_back(std::move(header));
}

MenuItem MoreSubmenu(AppContext& app) {
  MenuItem more;
  more.ItemType = MenuItem::Type::kSubmenu;
  more.Text = LookupText(app.strings, "53");
  more.Submenu = {
      TextItem(app, kMenuAbout, "54"),
      MenuItem::Separator(),
      TextItem(app, kMenuExport, "55"),
      TextItem(app, kMenuImport, "145"),
      MenuItem::Separator(),
      TextItem(app, kMenuFeedback, "56"),
      MenuItem::Separator(),
      TextItem(app, kMenuCheckUpdates, "57"),
  };
  return more;
}

}  // namespace

void BuildStatusMenu(AppContext& app, ItemView& view, const MenuSource& source) {
  int64_t active;
  {
    std::lock_guard lock(app.state.StateLock);
    AppState& s = app.state;
    if (!s.ScriptList.empty() &&
        (s.ActiveIndex < 0 || s.ActiveIndex >= static_cast<int64_t>(s.ScriptList.size()))) {
      s.ActiveIndex = 0;
    }
    active = source.Pinned.value_or(s.ActiveIndex);
  }

  MenuModel menu;
  std::vector<MenuItem>& items = menu.Items;
  MenuItem updated = TextItem(app, kMenuUpdatedLine, "44");
  updated.Enabled = false;
  items.push_back(std::move(updated));
  items.push_back(MenuItem::Separator());
  AddPluginItems(app, source.Shown, active, items);
  AddScriptItems(app, active, items);
  items.push_back(MenuItem::Separator());
  items.push_back(TextItem(app, kMenuRunNext, "47"));
  items.push_back(TextItem(app, kMenuCopyOutput, "48"));
  items.push_back(MenuItem::Separator());
  bool paused;
  {
    std::lock_guard lock(app.state.StateLock);
    paused = app.state.Paused != 0;
  }
  items.push_back(TextItem(app, kMenuPauseResume, paused ? "42" : "43"));
  MenuItem refresh = TextItem(app, kMenuRefreshNow, "49");
  refresh.MiddleClick = true;
  items.push_back(std::move(refresh));
  items.push_back(MenuItem::Separator());
  items.push_back(TextItem(app, kMenuSettings, "50"));
  items.push_back(MenuItem::Separator());
  items.push_back(TextItem(app, kMenuDonate, "51"));
  items.push_back(MenuItem::Separator());
  MenuItem login = TextItem(app, kMenuStartAtLogin, "52");
  login.Checked = app.state.StartAtLogin;
  login.Toggle = true;
  items.push_back(std::move(login));
  items.push_back(MenuItem::Separator());
  items.push_back(MoreSubmenu(app));
  items.push_back(MenuItem::Separator());
  items.push_back(TextItem(app, kMenuQuit, "58"));

  // A menu belongs to its item: without one there is nothing to show it.
  view.MenuExists = view.Item && view.Item->SetMenu(menu);
}

void SetStatusMenuItemText(ItemView& view, int64_t id, std::string_view text) {
  if (view.Item && view.MenuExists)
    view.Item->SetMenuItemText(id, text);
}

void SetStatusMenuItemCheck(ItemView& view, int64_t id, bool checked) {
  if (view.Item && view.MenuExists)
    view.Item->SetMenuItemChecked(id, checked);
}

}  // namespace tiloma
