#include "app/panel_items.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/app.h"
#include "app/plugin_folder_items.h"
#include "app/tray_item.h"
#include "menubar/status_item.h"

namespace tiloma {
namespace {

// The stable ids of the scripts that want an item, in list order, without repeats, at most
// kMaxPanelItems; `over` counts the ones left out by the limit.
std::vector<std::string> WantedIds(App& app, int64_t& over) {
  std::vector<std::string> wanted;
  std::unordered_set<std::string> seen;
  over = 0;
  std::lock_guard lock(app.state.StateLock);
  const ScriptList& scripts = app.state.ScriptList;
  for (size_t k = 0; k < scripts.size(); ++k) {
    const ScriptEntry& script = scripts[k];
    if (script.PanelItem == 0)
      continue;
    if (app.ActiveShownOnce && static_cast<int64_t>(k) == app.state.ActiveIndex)
      continue;
    std::string id = ItemStableId(script);
    if (!seen.insert(id).second)
      continue;
    if (static_cast<int64_t>(wanted.size()) >= kMaxPanelItems) {
      ++over;
      continue;
    }
    wanted.push_back(std::move(id));
  }
  return wanted;
}

}  // namespace

void SyncPanelItems(App& app) {
  if (!app.OwnPanelItems || IsPinnedModule(app)) {
    SyncFolderPlugins(app);  // takes any away
    return;
  }
  int64_t over = 0;
  const std::vector<std::string> wanted = WantedIds(app, over);
  if (over != app.PanelItemsOverLimit && over > 0) {
    std::fprintf(stderr,
                 "tiloma: %lld scripts ask for a panel item of their own; the first %lld have "
                 "one\n",
                 static_cast<long long>(over + kMaxPanelItems),
                 static_cast<long long>(kMaxPanelItems));
  }
  app.PanelItemsOverLimit = over;

  // The folder's plugins stay behind the own items: out of the way while these are placed.
  auto folder_begin = std::stable_partition(app.Items.begin() + 1, app.Items.end(),
                                            [](const auto& item) { return !item->Folder; });
  std::vector<std::unique_ptr<TrayItem>> folder_items(std::make_move_iterator(folder_begin),
                                                      std::make_move_iterator(app.Items.end()));
  app.Items.erase(folder_begin, app.Items.end());

  // Gone: unchecked, deleted, renamed or edited (another id), or past the limit.
  std::vector<int64_t> gone;
  for (const auto& item : app.Items) {
    if (item->OwnPanelItem &&
        std::find(wanted.begin(), wanted.end(), item->Pin->StableId) == wanted.end())
      gone.push_back(item->Key);
  }
  for (int64_t key : gone)
    RemoveItem(app, key);

  // The own items are the tail of Items; put them in list order, remembering the first place
  // that moved: from there on each is registered again, so the panel's order follows.
  auto own_begin = std::stable_partition(app.Items.begin() + 1, app.Items.end(),
                                         [](const auto& item) { return !item->OwnPanelItem; });
  std::vector<std::unique_ptr<TrayItem>> own(std::make_move_iterator(own_begin),
                                             std::make_move_iterator(app.Items.end()));
  app.Items.erase(own_begin, app.Items.end());
  std::vector<std::string> kept_order;
  for (const auto& item : own)
    kept_order.push_back(item->Pin->StableId);

  size_t unmoved = 0;  // the leading items whose place is as before
  std::vector<std::string> new_kept;
  for (const std::string& id : wanted) {
    if (std::find(kept_order.begin(), kept_order.end(), id) != kept_order.end())
      new_kept.push_back(id);
  }
  while (unmoved < new_kept.size() && new_kept[unmoved] == kept_order[unmoved])
    ++unmoved;

  // From the first place that moved on, each item is registered again. Those all go before
  // any comes back, so each returns at the end of the panel's list: a panel that places items
  // where they arrive (xfce4-panel's indicator plugin) never sees two at one place.
  enum class Step { kKeep, kRecreate, kNew };
  std::vector<Step> steps;
  size_t kept_index = 0;
  bool moved = false;
  for (const std::string& id : wanted) {
    if (std::find(kept_order.begin(), kept_order.end(), id) == kept_order.end()) {
      moved = true;
      steps.push_back(Step::kNew);
      continue;
    }
    moved = moved || kept_index >= unmoved;
    steps.push_back(moved ? Step::kRecreate : Step::kKeep);
    ++kept_index;
  }
  auto take = [&own](const std::string& id) {
    auto found = std::find_if(own.begin(), own.end(),
                              [&](const auto& item) { return item && item->Pin->StableId == id; });
    return std::move(*found);
  };
  std::vector<std::unique_ptr<TrayItem>> kept(wanted.size());
  for (size_t k = 0; k < wanted.size(); ++k) {
    if (steps[k] != Step::kNew)
      kept[k] = take(wanted[k]);
  }
  // The folder's plugins behind them come back after them.
  for (auto item = folder_items.rbegin(); moved && item != folder_items.rend(); ++item)
    DestroyStatusItem((*item)->View);
  for (size_t k = wanted.size(); k-- > 0;) {
    if (steps[k] == Step::kRecreate)
      DestroyStatusItem(kept[k]->View);
  }
  for (size_t k = 0; k < wanted.size(); ++k) {
    if (steps[k] == Step::kNew) {
      ScriptPin pin;
      pin.StableId = wanted[k];
      AddPinnedItem(app, pin, true);
      continue;
    }
    app.Items.push_back(std::move(kept[k]));
    if (steps[k] == Step::kRecreate)
      RestoreItemView(app, *app.Items.back());
  }
  for (auto& item : folder_items) {
    app.Items.push_back(std::move(item));
    if (moved)
      RestoreItemView(app, *app.Items.back());
  }
  SyncFolderPlugins(app);
}

}  // namespace tiloma
