#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/script_pin.h"
#include "base/script_entry.h"
#include "context/app_context.h"
#include "exec/plugin_program.h"

namespace tiloma {

// One running program: the context its subsystems share, plus what only the event loop keeps.
struct App : AppContext {
  explicit App(Platform& platform_in, AppConfig config_in = DefaultAppConfig());
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The script the latest run was started with (main thread only): a result is shown only
  // while the active script still runs the same way.
  ScriptEntry RunStartedWith;

  // Counts accepted results shown on the status item (read by --once and tests).
  int64_t PresentedCount = 0;

  // Called on the main thread each time the event loop wakes, before the event is handled
  // (the sleep watch compares its clocks here).
  std::function<void()> OnLoopWake;

  // A bar module pinned to one script: it runs that script, ignores switches and never writes
  // the settings file, which stays the tray's.
  std::optional<ScriptPin> Pin;
  // Set in a bar module: the settings window is the tray's, asked for over its socket.
  std::function<void()> OpenSettingsElsewhere;

  // A plugin's title lines take turns in the panel; a bar module shows the first line only.
  bool CyclePluginTitles = true;
  // Programs of plugin clicks that refresh the script once they are done.
  WatchedPrograms PluginPrograms{platform};
};

}  // namespace tiloma
