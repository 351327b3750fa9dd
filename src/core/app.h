#pragma once

#include <cstdint>
#include <functional>

#include "core/app_config.h"
#include "core/app_state.h"
#include "i18n/string_table.h"
#include "menubar/symbol_images.h"
#include "platform/platform.h"

namespace tiloma {

// One running program: its state, texts, images and the platform it talks to. There are no
// globals; a test may build several apps, each on its own platform and folders.
struct App {
  explicit App(Platform& platform_in, AppConfig config_in = DefaultAppConfig());
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Platform& platform;
  AppConfig config;
  AppState state;
  StringTable strings;
  SymbolImages images;

  // Counts accepted results shown on the status item (read by --once and tests).
  int64_t PresentedCount = 0;

  // Called on the main thread each time the event loop wakes, before the event is handled
  // (the sleep watch compares its clocks here).
  std::function<void()> OnLoopWake;
};

}  // namespace tiloma
