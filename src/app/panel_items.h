#pragma once

#include <cstdint>
#include <vector>

#include "app/panel_change.h"
#include "menubar/status_item.h"

namespace tiloma {

struct App;

// At most this many scripts get an item of their own; those beyond it in list order are
// skipped, with one line on standard error each time their number changes. No panel has room
// for more, and each item is a D-Bus object the panel's host keeps.
inline constexpr int64_t kMaxPanelItems = 64;

// Makes the app's own panel items match the scripts with PanelItem = 1: one per script, after
// the other items in list order, a script that appears twice (same name and command) once.
// Items of scripts that stay keep their status item, run and title; gone ones are removed;
// from the first place where the order differs the items are made again in the new order.
// Does nothing in a bar module. The folder's plugins follow them (ArrangeFolderPlugins).
void SyncPanelItems(App& app);

// Its steps, which ApplyStateChange takes among its own: App::Items put as they are to be, the
// new items made without a view (the folder scanned when it is new); what each status item to
// make is made with (from what the items show, ReadItemsShown); the gone and the moved items'
// status items taken down and the new and moved ones made; then the new items' timers and
// first runs and the runs of folder plugins whose file changed.
PanelChange ArrangePanelItems(App& app);
std::vector<ItemViewPlan> PlanPanelViews(App& app, const PanelChange& change,
                                         const ItemsShown& shown);
void OpenPanelViews(App& app, PanelChange& change, const std::vector<ItemViewPlan>& plans,
                    const StatusWords& words);
void StartPanelRuns(App& app, const PanelChange& change);

}  // namespace tiloma
