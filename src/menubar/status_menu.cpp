#include "menubar/status_menu.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "base/utf8_text.h"
#include "context/app_context.h"
#include "exec/plugin_variables.h"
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

// One item per script, at most kMenuMaxScripts, then the line that counts the rest.
void AddScriptItems(AppContext& app, int64_t active, const std::string& more_text,
                    std::vector<MenuItem>& items) {
  std::lock_guard lock(app.state.StateLock);
  const ScriptList& scripts = app.state.ScriptList;
  for (size_t k = 0; k < scripts.size(); ++k) {
    const auto position = static_cast<int64_t>(k);
    if (position == kMenuMaxScripts) {
      MenuItem more =
          Item(kMenuMoreScripts, "... (" + std::to_string(scripts.size() - k) + more_text);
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
                    bool folder_item, std::vector<MenuItem>& items) {
  AppState& s = app.state;
  if (!shown || shown->PluginScriptIndex != active || shown->PresentedPlugin.Items.empty())
    return;
  if (!folder_item) {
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

MenuItem MoreSubmenu(const MenuWords& texts) {
  MenuItem more;
  more.ItemType = MenuItem::Type::kSubmenu;
  more.Text = texts.More;
  more.Submenu = {
      Item(kMenuAbout, texts.About),   MenuItem::Separator(),
      Item(kMenuExport, texts.Export), Item(kMenuImport, texts.Import),
      MenuItem::Separator(),           Item(kMenuFeedback, texts.Feedback),
      MenuItem::Separator(),           Item(kMenuCheckUpdates, texts.CheckUpdates),
  };
  return more;
}

// What follows the scripts: the commands, each in its place among the separators.
std::vector<MenuItem> CommandItems(const MenuWords& texts, bool paused, bool variables,
                                   bool start_at_login) {
  std::vector<MenuItem> items;
  items.push_back(MenuItem::Separator());
  items.push_back(Item(kMenuRunNext, texts.RunNext));
  items.push_back(Item(kMenuCopyOutput, texts.CopyOutput));
  items.push_back(MenuItem::Separator());
  items.push_back(Item(kMenuPauseResume, paused ? texts.Resume : texts.Pause));
  MenuItem refresh = Item(kMenuRefreshNow, texts.RefreshNow);
  refresh.MiddleClick = true;
  items.push_back(std::move(refresh));
  items.push_back(MenuItem::Separator());
  items.push_back(Item(kMenuSettings, texts.Settings));
  if (variables)
    items.push_back(Item(kMenuPluginVariables, texts.PluginVariables));
  items.push_back(MenuItem::Separator());
  items.push_back(Item(kMenuDonate, texts.Donate));
  items.push_back(MenuItem::Separator());
  MenuItem login = Item(kMenuStartAtLogin, texts.StartAtLogin);
  login.Checked = start_at_login;
  login.Toggle = true;
  items.push_back(std::move(login));
  items.push_back(MenuItem::Separator());
  items.push_back(MoreSubmenu(texts));
  items.push_back(MenuItem::Separator());
  items.push_back(Item(kMenuQuit, texts.Quit));
  return items;
}

// What acts on an item of its own (a script's, a folder plugin's), in the main menu's words:
// refresh (also its middle click), pause, copy.
std::vector<MenuItem> ItemActions(const MenuWords& texts, bool paused) {
  std::vector<MenuItem> items;
  MenuItem refresh = Item(kMenuRefreshNow, texts.RefreshNow);
  refresh.MiddleClick = true;
  items.push_back(std::move(refresh));
  items.push_back(Item(kMenuPauseResume, paused ? texts.Resume : texts.Pause));
  items.push_back(Item(kMenuCopyOutput, texts.CopyOutput));
  items.push_back(MenuItem::Separator());
  return items;
}

// A script's own item: its actions, its settings and the way off the panel.
std::vector<MenuItem> OwnItemCommands(const MenuWords& texts, bool paused, bool variables) {
  std::vector<MenuItem> items = ItemActions(texts, paused);
  items.push_back(Item(kMenuSettings, texts.Settings));
  if (variables)
    items.push_back(Item(kMenuPluginVariables, texts.PluginVariables));
  items.push_back(Item(kMenuRemoveFromPanel, texts.RemoveFromPanel));
  items.push_back(MenuItem::Separator());
  items.push_back(Item(kMenuQuit, texts.Quit));
  return items;
}

// A plugin of the plugin folder: what acts on it, and the way to turn it off or find its file.
std::vector<MenuItem> FolderItemCommands(const MenuWords& texts, bool paused) {
  std::vector<MenuItem> items = ItemActions(texts, paused);
  items.push_back(Item(kMenuDisablePlugin, texts.DisablePlugin));
  items.push_back(Item(kMenuOpenPluginFolder, texts.OpenPluginFolder));
  items.push_back(MenuItem::Separator());
  items.push_back(Item(kMenuQuit, texts.Quit));
  return items;
}

}  // namespace

MenuWords LookUpMenuWords(const StringTable& strings) {
  MenuWords t;
  t.Updated = LookupText(strings, "44");
  t.MoreScripts = LookupText(strings, "46");
  t.RunNext = LookupText(strings, "47");
  t.CopyOutput = LookupText(strings, "48");
  t.Resume = LookupText(strings, "42");
  t.Pause = LookupText(strings, "43");
  t.RefreshNow = LookupText(strings, "49");
  t.Settings = LookupText(strings, "50");
  t.Donate = LookupText(strings, "51");
  t.StartAtLogin = LookupText(strings, "52");
  t.More = LookupText(strings, "53");
  t.About = LookupText(strings, "54");
  t.Export = LookupText(strings, "55");
  t.Import = LookupText(strings, "145");
  t.Feedback = LookupText(strings, "56");
  t.CheckUpdates = LookupText(strings, "57");
  t.Quit = LookupText(strings, "58");
  t.RemoveFromPanel = LookupText(strings, "221");
  t.OpenPluginFolder = LookupText(strings, "241");
  t.DisablePlugin = LookupText(strings, "242");
  t.PluginVariables = LookupText(strings, "280");
  t.Plugins = LookupText(strings, "240");
  t.PluginSkipped = LookupText(strings, "244");
  t.MakeExecutable = LookupText(strings, "243");
  t.NotExecutable = LookupText(strings, "247");
  t.NoPlugins = LookupText(strings, "246");
  return t;
}

void BuildStatusMenu(AppContext& app, ItemView& view, const MenuSource& source) {
  BuildStatusMenu(app, view, source, LookUpMenuWords(app.strings));
}

namespace {

MenuItem PluginsSubmenuItem(const PluginsSubmenu& plugins, const MenuWords& texts) {
  MenuItem submenu;
  submenu.ItemType = MenuItem::Type::kSubmenu;
  submenu.Text = texts.Plugins;
  for (size_t k = 0; k < plugins.Entries.size(); ++k) {
    const PluginsSubmenu::Entry& entry = plugins.Entries[k];
    const auto place = static_cast<int64_t>(k);
    switch (entry.Is) {
      case PluginsSubmenu::Kind::kNotExecutable: {
        MenuItem fix =
            Item(kMenuFirstMakeExecutable + place, texts.MakeExecutable + entry.Relative);
        std::string why = texts.NotExecutable;
        if (size_t at = why.find("%1"); at != std::string::npos)
          why.replace(at, 2, entry.Relative);
        fix.ToolTip = std::move(why);
        submenu.Submenu.push_back(std::move(fix));
        break;
      }
      case PluginsSubmenu::Kind::kSkipped: {
        MenuItem over = Item(0, entry.Relative + " (" + texts.PluginSkipped + ")");
        over.Enabled = false;
        submenu.Submenu.push_back(std::move(over));
        break;
      }
      case PluginsSubmenu::Kind::kToggle: {
        MenuItem toggle = Item(kMenuFirstFolderPlugin + place, entry.Relative);
        toggle.Toggle = true;
        toggle.Checked = entry.Enabled;
        submenu.Submenu.push_back(std::move(toggle));
        break;
      }
    }
  }
  if (submenu.Submenu.empty()) {
    MenuItem none = Item(0, texts.NoPlugins);
    none.Enabled = false;
    submenu.Submenu.push_back(std::move(none));
  }
  submenu.Submenu.push_back(MenuItem::Separator());
  submenu.Submenu.push_back(Item(kMenuOpenPluginFolder, texts.OpenPluginFolder));
  return submenu;
}

// The menu itself, apart from BuildStatusMenu so that a bar module, which runs only the start
// of that, does not have this code among the pages it touches.
[[gnu::noinline]] MenuModel ComposeMenu(AppContext& app, const MenuSource& source,
                                        const MenuWords& texts, int64_t active, bool paused,
                                        const std::optional<ScriptEntry>& script) {
  // Read outside the lock: the plugin's head is a file.
  const bool variables =
      !texts.PluginVariables.empty() && script && ScriptDeclaresVariables(*script);

  MenuModel menu;
  std::vector<MenuItem>& items = menu.Items;
  std::vector<MenuItem> commands =
      source.FolderItem ? FolderItemCommands(texts, paused)
      : source.OwnItem  ? OwnItemCommands(texts, paused, variables)
                        : CommandItems(texts, paused, variables, app.state.StartAtLogin);
  if (source.Plugins && !source.OwnItem) {
    // Beside "More...", the other submenu of the program's own things.
    auto more = std::find_if(commands.begin(), commands.end(), [](const MenuItem& item) {
      return item.ItemType == MenuItem::Type::kSubmenu;
    });
    commands.insert(more, PluginsSubmenuItem(*source.Plugins, texts));
  }
  MenuItem updated = Item(kMenuUpdatedLine, texts.Updated);
  updated.Enabled = false;
  items.push_back(std::move(updated));
  items.push_back(MenuItem::Separator());
  AddPluginItems(app, source.Shown, active, source.FolderItem, items);
  if (!source.OwnItem)
    AddScriptItems(app, active, texts.MoreScripts, items);
  items.insert(items.end(), commands.begin(), commands.end());
  return menu;
}

}  // namespace

void BuildStatusMenu(AppContext& app, ItemView& view, const MenuSource& source,
                     const MenuWords& texts) {
  int64_t active;
  bool paused;
  std::optional<ScriptEntry> script;
  {
    std::lock_guard lock(app.state.StateLock);
    AppState& s = app.state;
    if (!s.ScriptList.empty() &&
        (s.ActiveIndex < 0 || s.ActiveIndex >= static_cast<int64_t>(s.ScriptList.size()))) {
      s.ActiveIndex = 0;
    }
    active = source.Pinned.value_or(s.ActiveIndex);
    paused = s.Paused != 0;
    if (active >= 0 && active < static_cast<int64_t>(s.ScriptList.size()))
      script = s.ScriptList[static_cast<size_t>(active)];
  }
  // A bar module's items: the texts, images and items would all go unseen.
  if (view.Item && !view.Item->ShowsMenu()) {
    view.MenuExists = view.Item->SetMenu(MenuModel{});
    return;
  }
  // A menu belongs to its item: without one there is nothing to show it.
  view.MenuExists =
      view.Item && view.Item->SetMenu(ComposeMenu(app, source, texts, active, paused, script));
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
