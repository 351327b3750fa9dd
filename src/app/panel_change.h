#pragma once

#include <memory>
#include <vector>

#include "app/tray_item.h"

namespace tiloma {

// What making the items match the script list and the plugin folder changes, decided before
// anything shows it: App::Items already holds the items in their new order. Carried out in
// steps, each in its own layer: the status items (OpenPanelViews), then the runs
// (StartPanelRuns).
struct PanelChange {
  // Taken out of App::Items; their timers and status items go when the views change.
  std::vector<std::unique_ptr<TrayItem>> Gone;
  // Items that stay but are registered again at their new place, in list order: they all go
  // before any comes back, so each returns at the end of the panel's list and no two hold one
  // place (a panel that places items where they arrive, xfce4-panel's indicator plugin).
  std::vector<TrayItem*> Moved;
  // In list order, the items whose status item is to be made: new ones (First) and the moved.
  struct View {
    TrayItem* Item = nullptr;
    bool First = false;
  };
  std::vector<View> Views;
  // In list order, the runs to start: a new item's first run (with its timer), or the new file
  // of a folder plugin that stays (its timer armed again only when its pace changed).
  struct Start {
    TrayItem* Item = nullptr;
    bool FileChanged = false;
    bool NewPace = false;
  };
  std::vector<Start> Starts;
  // The main item's "Plugins" submenu is not what its menu shows.
  bool SubmenuChanged = false;
};

// What a status item to be made is made with, read once the state is settled.
struct ItemViewPlan {
  StatusItemSpec Spec;
  MenuSource Menu;
  ScriptEntry Script;
};

}  // namespace tiloma
