#include "app/panel_items.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/app.h"
#include "app/plugin_folder_items.h"
#include "app/refresh_cycle.h"
#include "app/stream_cycle.h"
#include "app/tray_item.h"
#include "exec/thread_facility.h"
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

// The own items put in list order; true when one of them moved, so the folder's plugins
// behind them move too.
bool ArrangeOwnItems(App& app, PanelChange& change) {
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

  // The own items are the tail of Items; put them in list order, remembering the first place
  // that moved: from there on each is registered again, so the panel's order follows.
  auto own_begin = std::stable_partition(app.Items.begin() + 1, app.Items.end(),
                                         [](const auto& item) { return !item->OwnPanelItem; });
  std::vector<std::unique_ptr<TrayItem>> own(std::make_move_iterator(own_begin),
                                             std::make_move_iterator(app.Items.end()));
  app.Items.erase(own_begin, app.Items.end());
  // Gone: unchecked, deleted, renamed or edited (another id), or past the limit.
  for (auto& item : own) {
    if (std::find(wanted.begin(), wanted.end(), item->Pin->StableId) == wanted.end()) {
      RetireItem(app, *item);
      change.Gone.push_back(std::move(item));
    }
  }
  std::erase(own, nullptr);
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

  // From the first place that moved on, each item is registered again.
  size_t kept_index = 0;
  bool moved = false;
  for (const std::string& id : wanted) {
    auto found = std::find_if(own.begin(), own.end(),
                              [&](const auto& item) { return item && item->Pin->StableId == id; });
    if (found == own.end()) {
      moved = true;
      ScriptPin pin;
      pin.StableId = id;
      if (TrayItem* added = AppendPinnedItem(app, pin, true)) {
        change.Views.push_back({added, true});
        change.Starts.push_back({added});
      }
      continue;
    }
    moved = moved || kept_index >= unmoved;
    ++kept_index;
    app.Items.push_back(std::move(*found));
    if (moved) {
      change.Moved.push_back(app.Items.back().get());
      change.Views.push_back({app.Items.back().get(), false});
    }
  }
  // The folder's plugins come back behind them.
  for (auto& item : folder_items)
    app.Items.push_back(std::move(item));
  return moved;
}

}  // namespace

PanelChange ArrangePanelItems(App& app) {
  PanelChange change;
  // In a bar module there are none: the folder's are taken away.
  const bool moved = app.OwnPanelItems && !IsPinnedModule(app) && ArrangeOwnItems(app, change);
  ArrangeFolderPlugins(app, change, moved);
  return change;
}

std::vector<ItemViewPlan> PlanPanelViews(App& app, const PanelChange& change,
                                         const ItemsShown& shown) {
  std::vector<ItemViewPlan> plans;
  plans.reserve(change.Views.size());
  for (const PanelChange::View& view : change.Views) {
    size_t k = 0;
    while (app.Items[k].get() != view.Item)
      ++k;
    plans.push_back(
        {ItemViewSpec(app, *view.Item, shown.Scripts[k]), shown.Menus[k], shown.Scripts[k]});
  }
  return plans;
}

void OpenPanelViews(App& app, PanelChange& change, const std::vector<ItemViewPlan>& plans,
                    const StatusWords& words) {
  for (const auto& item : change.Gone)
    DestroyStatusItem(item->View);
  for (auto item = change.Moved.rbegin(); item != change.Moved.rend(); ++item)
    DestroyStatusItem((*item)->View);
  for (size_t k = 0; k < plans.size(); ++k) {
    TrayItem& item = *change.Views[k].Item;
    const ItemViewPlan& plan = plans[k];
    const bool first = change.Views[k].First;
    if (first)
      item.Shown.PresentedScript = plan.Script;
    CreateStatusItem(app, item.View, plan.Spec, plan.Menu, plan.Script, words);
    SetStatusImage(app, item.View, plan.Script.SymbolName);
    if (first && item.Folder) {
      RefreshStatusToolTip(app, item.View, plan.Script, true, words.PausedLine);
      continue;
    }
    SetStatusMenuItemCheck(item.View, kMenuStartAtLogin, app.state.StartAtLogin);
    if (!first && !item.Shown.LastTitle.empty()) {
      RefreshStatusToolTip(app, item.View, plan.Script, true, words.PausedLine);
      SetStatusTitle(item.View, item.Shown.LastTitle);
      RefreshStatusAttention(app, item.View, item.Shown);
    }
  }
  // A folder plugin's new file says what it is.
  for (const PanelChange::Start& start : change.Starts) {
    if (start.FileChanged)
      RefreshStatusToolTip(app, start.Item->View, start.Item->Folder->Script, true,
                           words.PausedLine);
  }
  // Their timers go with them; a run in progress finishes on its own and its result, finding
  // no item, is dropped.
  change.Gone.clear();
}

void StartPanelRuns(App& app, const PanelChange& change) {
  // Workers of items removed earlier that have ended need no wait.
  std::erase_if(app.RetiredWorkers, [](ThreadHandle worker) { return !IsThreadAlive(worker); });
  for (const PanelChange::Start& start : change.Starts) {
    TrayItem& item = *start.Item;
    if (start.FileChanged)
      StopStream(item);
    if (!start.FileChanged || start.NewPace) {
      ArmRefreshTimer(app, item,
                      start.FileChanged ? item.Folder->Script.IntervalSec
                                        : item.Shown.PresentedScript.IntervalSec);
    }
    StartRun(app, item);
  }
}

void SyncPanelItems(App& app) {
  PanelChange change = ArrangePanelItems(app);
  const std::vector<ItemViewPlan> plans = PlanPanelViews(app, change, ReadItemsShown(app));
  OpenPanelViews(app, change, plans, app.Words.Status);
  StartPanelRuns(app, change);
  // Only then: a menu rebuilt while open would close.
  if (change.SubmenuChanged)
    BuildItemMenu(app, app.MainItem());
}

}  // namespace tiloma
