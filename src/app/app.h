#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_words.h"
#include "app/plugin_folder_state.h"
#include "app/script_pin.h"
#include "app/tray_item.h"
#include "base/script_entry.h"
#include "base/thread_handle.h"
#include "context/app_context.h"
#include "exec/run_records.h"
#include "settingswindow/variables_window.h"

namespace tiloma {

struct ItemLoopRun;

// One running program: the context its subsystems share, plus what only the event loop keeps.
struct App : AppContext {
  explicit App(Platform& platform_in, AppConfig config_in = DefaultAppConfig());
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The words of `strings` (UseStrings chooses both).
  AppWords Words;

  // The items, in the order a panel shows them. The first (key 0) always exists: it follows the
  // active index in a tray and is pinned in a bar module started with --script. The others
  // come and go (RetireItem, then out of this list); a worker holds its item's RunRecord and
  // key, never the item.
  std::vector<std::unique_ptr<TrayItem>> Items;
  // Workers of removed items that may still run: waited for before the app goes away.
  std::vector<ThreadHandle> RetiredWorkers;
  // Scripts with PanelItem = 1 get items of their own (SyncPanelItems); off in a bar module,
  // whose platform shows one item.
  bool OwnPanelItems = true;
  // A status line: the active script shows once, in the main item, not again in its own.
  bool ActiveShownOnce = false;
  // How many scripts asked for an item beyond kMaxPanelItems at the last sync.
  int64_t PanelItemsOverLimit = 0;
  TrayItem& MainItem() { return *Items.front(); }
  int64_t NextItemKey = 1;

  // The plugin folder: its last scan, its watch and the main menu's "Plugins" submenu.
  PluginFolderState PluginFolder;
  // Runs whose worker has not posted its result yet: a result that others will follow soon
  // does not wake the loop on its own (RunWorker).
  std::atomic<int64_t> RunsInFlight{0};

  // Set by the bar modes: a run is started from the main loop, its child watched there
  // (app/loop_run_start.h), instead of on a worker thread of its own.
  bool RunsOnLoop = false;
  // Those runs in progress, by the key of their item; after RunsInFlight, so they go first.
  std::map<int64_t, std::unique_ptr<ItemLoopRun>> LoopRuns;

  // Counts accepted results shown on the items (read by --once and tests).
  int64_t PresentedCount = 0;

  // Called on the main thread each time the event loop wakes, before the event is handled
  // (the sleep watch compares its clocks here).
  std::function<void()> OnLoopWake;

  // Set in a bar module: the settings window is the tray's, asked for over its socket.
  std::function<void()> OpenSettingsElsewhere;

  // A bar module beside the tray (app/tray_attachment.h): StartRun runs nothing while
  // RunsElsewhere says the tray runs the item's script for it, and "Refresh Script Now" goes
  // to the tray when RefreshElsewhere takes it.
  std::function<bool(TrayItem&)> RunsElsewhere;
  std::function<bool(TrayItem&)> RefreshElsewhere;
  // The tray: told each result an item shows, for the bar modules attached to it.
  std::function<void(TrayItem&, const RunResult&)> OnPresented;

  // A plugin's title lines take turns in the panel; a bar module shows the first line only.
  bool CyclePluginTitles = true;

  // The plugin whose variables window is open.
  VariablesEditor Variables;
};

// A bar module pinned to one script (--script): its one item is pinned, it ignores switches
// and never writes the settings file, which stays the tray's.
inline bool IsPinnedModule(App& app) {
  return app.MainItem().Pin.has_value();
}

}  // namespace tiloma
