#pragma once

#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/app_config.h"
#include "base/app_state.h"
#include "base/item_presentation.h"
#include "context/script_ops.h"
#include "i18n/string_table.h"
#include "platform/platform.h"

namespace tiloma {

struct IconPreset {
  std::string SymbolName;
  std::string Label;
  ImageRef Image;
};

// The preset list and the cache of other rendered symbols, main thread only.
struct SymbolImages {
  std::vector<IconPreset> IconPresetList;
  std::unordered_map<std::string, ImageRef> SymbolImageCache;
  std::list<std::string> Recency;  // oldest first
  // The one transparent image every symbol the platform cannot draw shares (a bar module
  // draws none): 1 kB, not 1 kB for each.
  ImageRef Blank;
};

// What every subsystem is handed: the platform it talks to, the addresses, the state, the texts
// and the images of one running program. There are no globals; a test may build several.
struct AppContext {
  AppContext(Platform& platform_in, AppConfig config_in)
      : platform(platform_in), config(std::move(config_in)) {}
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  Platform& platform;
  AppConfig config;
  AppState state;
  StringTable strings;
  ScriptWords script_words;  // of `strings`, chosen with it
  SymbolImages images;

  // Set by the app: gives every item its menu and image again once the icons were rendered
  // anew for another appearance.
  std::function<void()> OnIconsRebuilt;
  // The result the settings window's summary shows: the first item's; none before it exists.
  const ItemPresentation* SummaryResult = nullptr;
};

}  // namespace tiloma
