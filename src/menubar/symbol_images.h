#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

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
};

}  // namespace tiloma

namespace tiloma {

struct App;

// True when the current appearance's name contains "dark" (any case).
bool IsDarkAppearance(App& app);
// A new 16x16 rendering of the symbol, transparent where the system lacks it; none when no
// image could be made.
ImageRef RenderSymbolImage(App& app, std::string_view symbol_name, bool dark);
void BuildIconPresets(App& app);
// The preset's image, or the cached (64 entries, least recently used out) rendering.
ImageRef ImageForSymbol(App& app, std::string_view symbol_name);
// Rebuilds images, menu, icon choice and table when the appearance changed.
void RefreshIconsForAppearance(App& app);
void FreeAllIcons(App& app);

}  // namespace tiloma
