#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/item_stream.h"
#include "app/script_pin.h"
#include "base/item_presentation.h"
#include "base/run_record.h"
#include "base/script_entry.h"
#include "exec/plugin_program.h"
#include "menubar/status_menu.h"
#include "platform/timer.h"
#include "settings/plugin_folder.h"

namespace tiloma {

struct App;

// One thing shown: the tray's status item, a bar module's line. It follows the active script
// or is pinned to one, and owns its run, what it shows, its timers and its view.
struct TrayItem {
  TrayItem(Platform& platform, int64_t key, std::optional<ScriptPin> pin)
      : Key(key), Pin(std::move(pin)), Programs(platform) {}
  TrayItem(const TrayItem&) = delete;
  TrayItem& operator=(const TrayItem&) = delete;

  // What its events and results carry (StatusItemSpec::Item, RunJob::Item); 0 for the first.
  const int64_t Key;
  // None: the item shows the active script. A pinned item ignores switches.
  std::optional<ScriptPin> Pin;

  // True for an item the app made for a script with PanelItem = 1 (SyncPanelItems keeps them).
  bool OwnPanelItem = false;
  // Set for an item of a plugin in the plugin folder (app/plugin_folder_items.h): its script is
  // the file's, not one of the list. Such an item has a Pin too, so it ignores switches.
  std::optional<FolderPlugin> Folder;

  // Guarded by StateLock: one run at a time, and only the latest generation's result counts.
  // Shared with the item's worker, which clears its flags in it even after the item is gone.
  const std::shared_ptr<RunRecord> RunShared = std::make_shared<RunRecord>();
  RunRecord& Run = *RunShared;
  // The script the latest run was started with (main thread only): a result is shown only
  // while the item's script still runs the same way.
  ScriptEntry RunStartedWith;
  // The bar's mouse button of a click on a blocklet, for the run it starts (0: none).
  int PendingButton = 0;

  ItemPresentation Shown;
  ItemView View;
  int ViewOrder = 0;  // the ordering index its status item was made with
  Timer RefreshTimer;
  int64_t ArmedIntervalSec = 0;  // what RefreshTimer was last armed with
  Timer TitleCycleTimer;         // a plugin's title lines take turns while it runs
  // Programs of plugin clicks that refresh the item once they are done.
  WatchedPrograms Programs;
  // A streaming script's run (app/stream_cycle.h); last, so it stops before the rest goes.
  ItemStream Stream;
};

// What a folder plugin's item gives as its script's index: none of the list.
inline constexpr int64_t kFolderPluginIndex = -2;

// The index of the script the item shows now; none for an item that follows the active one,
// and for a pin whose script is gone (it then runs nothing and says so: ShowGonePin).
std::optional<int64_t> PinnedIndex(App& app, const TrayItem& item);
// A normalised copy of the script the item shows, and its index through `index`.
ScriptEntry ItemScript(App& app, TrayItem& item, int64_t* index = nullptr);
// A pinned item whose script a later edit took away: it runs nothing and says so
// (ShowGonePin) until the script is back.
bool PinnedScriptGone(App& app, const TrayItem& item);
// Shows the gone script's title as an error (so a JSON status says "error").
void ShowGonePin(App& app, TrayItem& item);
// What the item's menu is made of besides the script list.
MenuSource ItemMenuSource(App& app, const TrayItem& item);

// What every item shows, in App::Items order, read once the state is settled: its menu's
// source and its script.
struct ItemsShown {
  std::vector<MenuSource> Menus;
  std::vector<ScriptEntry> Scripts;
};
ItemsShown ReadItemsShown(App& app);

// The item `key` of the app; null when there is none (an event of an item since removed).
TrayItem* FindItem(App& app, int64_t key);

// Makes the item's status item with its start look (see CreateStatusItem), in list order.
void CreateItemView(App& app, TrayItem& item);
// Who the item is to a panel: its key, its id (item 0 keeps the program's own) and its place,
// behind the one before it (kept as ViewOrder). `script` is the one it shows.
StatusItemSpec ItemViewSpec(App& app, TrayItem& item, const ScriptEntry& script);
void BuildItemMenu(App& app, TrayItem& item);
// Every item's menu and image again (a new appearance, a changed script list).
void RebuildItemViews(App& app);

// Adds an item pinned to `pin` after the others, with its view, timer and a first run; null
// when the pin names no script. Meant for the main thread of a started app.
TrayItem* AddPinnedItem(App& app, const ScriptPin& pin, bool own_panel_item = false);
// Its first half: the item after the others, without a view, timer or run; null when the pin
// names no script.
TrayItem* AppendPinnedItem(App& app, const ScriptPin& pin, bool own_panel_item = false);

// What the app keeps of an item that goes, before it is taken out of App::Items: its run's
// result is dropped, its worker waited for at the end.
void RetireItem(App& app, TrayItem& item);

}  // namespace tiloma
