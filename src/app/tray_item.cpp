#include "app/tray_item.h"

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/plugin_folder_items.h"
#include "app/refresh_cycle.h"
#include "context/script_ops.h"
#include "exec/thread_facility.h"
#include "menubar/status_item.h"

namespace tiloma {

std::optional<int64_t> PinnedIndex(App& app, const TrayItem& item) {
  if (!item.Pin)
    return std::nullopt;
  std::lock_guard lock(app.state.StateLock);
  return ResolvePin(app.state.ScriptList, *item.Pin);
}

ScriptEntry ItemScript(App& app, TrayItem& item, int64_t* index) {
  if (item.Folder) {
    if (index)
      *index = kFolderPluginIndex;
    return item.Folder->Script;  // made whole from the file (ScriptForFolderPlugin)
  }
  // A pin resolved to nothing shows the active script.
  const std::optional<int64_t> pinned = PinnedIndex(app, item);
  return SnapshotScript(app.state, app.script_words, pinned, index);
}

bool PinnedScriptGone(App& app, const TrayItem& item) {
  return item.Pin && !item.Folder && !PinnedIndex(app, item);
}

void ShowGonePin(App& app, TrayItem& item) {
  ItemPresentation& shown = item.Shown;
  const std::string title = GonePinTitle(app.Words.Run.GonePin, *item.Pin);
  {
    std::lock_guard lock(app.state.StateLock);
    shown.LastOutput = title;
    shown.LastExitCode = 0;
    shown.LastErrorFlag = 1;
    shown.LastTimedOut = 0;
  }
  shown.PluginScriptIndex = -1;  // the old script's menu items are not this one's
  item.View.Face = PluginFace{};
  shown.LastTitle = title;
  SetStatusToolTipText(item.View, title);  // not the tooltip of the script in its place
  SetStatusTitle(item.View, title);
  RefreshStatusAttention(app, item.View, shown);
}

MenuSource ItemMenuSource(App& app, const TrayItem& item) {
  if (item.Folder)
    return MenuSource{&item.Shown, kFolderPluginIndex, true, true, nullptr};
  return MenuSource{&item.Shown, PinnedIndex(app, item), item.OwnPanelItem, false,
                    item.Key == 0 && !item.Pin ? FolderPluginsSubmenu(app) : nullptr};
}

ItemsShown ReadItemsShown(App& app) {
  ItemsShown shown;
  shown.Menus.reserve(app.Items.size());
  shown.Scripts.reserve(app.Items.size());
  for (const auto& item : app.Items) {
    shown.Menus.push_back(ItemMenuSource(app, *item));
    shown.Scripts.push_back(ItemScript(app, *item));
  }
  return shown;
}

TrayItem* FindItem(App& app, int64_t key) {
  for (const auto& item : app.Items) {
    if (item->Key == key)
      return item.get();
  }
  return nullptr;
}

StatusItemSpec ItemViewSpec(App& app, TrayItem& item, const ScriptEntry& script) {
  StatusItemSpec spec;
  spec.Item = item.Key;
  // The first item keeps the id panels have always known the program by.
  // A folder plugin that is also in the script list (--add-plugin) is two items, two ids.
  if (item.Key != 0)
    spec.StableId =
        item.Folder ? FolderPluginStableId(item.Folder->File.Relative) : ItemStableId(script);
  for (size_t k = 0; k < app.Items.size(); ++k) {
    if (app.Items[k].get() != &item)
      continue;
    spec.Order = static_cast<int>(k);
    // Behind the one before it even when items before it went since: a panel sorts by this.
    if (k > 0)
      spec.Order = std::max(spec.Order, app.Items[k - 1]->ViewOrder + 1);
  }
  item.ViewOrder = spec.Order;
  return spec;
}

void CreateItemView(App& app, TrayItem& item) {
  const ScriptEntry script = ItemScript(app, item);
  const MenuSource menu = ItemMenuSource(app, item);
  CreateStatusItem(app, item.View, ItemViewSpec(app, item, script), menu, script);
}

void BuildItemMenu(App& app, TrayItem& item) {
  const MenuSource source = ItemMenuSource(app, item);
  BuildStatusMenu(app, item.View, source);
}

void RebuildItemViews(App& app) {
  for (const auto& item : app.Items) {
    BuildItemMenu(app, *item);
    SetStatusImage(app, item->View, ItemScript(app, *item).SymbolName);
  }
}

TrayItem* AddPinnedItem(App& app, const ScriptPin& pin, bool own_panel_item) {
  TrayItem* added = AppendPinnedItem(app, pin, own_panel_item);
  if (!added)
    return nullptr;
  TrayItem& item = *added;
  CreateItemView(app, item);
  item.Shown.PresentedScript = ItemScript(app, item);
  SetStatusImage(app, item.View, item.Shown.PresentedScript.SymbolName);
  SetStatusMenuItemCheck(item.View, kMenuStartAtLogin, app.state.StartAtLogin);
  ArmRefreshTimer(app, item, item.Shown.PresentedScript.IntervalSec);
  StartRun(app, item);
  return &item;
}

TrayItem* AppendPinnedItem(App& app, const ScriptPin& pin, bool own_panel_item) {
  ScriptPin followed = pin;
  {
    std::lock_guard lock(app.state.StateLock);
    // A pin by stable id follows its script by name and command already.
    if (!pin.StableId.empty() ? !ResolvePin(app.state.ScriptList, pin)
                              : !FollowScript(followed, app.state.ScriptList))
      return nullptr;
  }
  app.Items.push_back(
      std::make_unique<TrayItem>(app.platform, app.NextItemKey++, std::move(followed)));
  TrayItem& item = *app.Items.back();
  item.OwnPanelItem = own_panel_item;
  return &item;
}

void RetireItem(App& app, TrayItem& item) {
  std::lock_guard lock(app.state.StateLock);
  ++item.Run.Generation;
  if (item.Run.LastStartedWorker != kNoThread)
    app.RetiredWorkers.push_back(item.Run.LastStartedWorker);
}

}  // namespace tiloma
