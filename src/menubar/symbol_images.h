#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "context/app_context.h"

namespace tiloma {

struct AppContext;

// True when the current appearance's name contains "dark" (any case).
bool IsDarkAppearance(AppContext& app);
// A new 16x16 rendering of the symbol, transparent where the system lacks it; none when no
// image could be made.
ImageRef RenderSymbolImage(AppContext& app, std::string_view symbol_name, bool dark);
void BuildIconPresets(AppContext& app);
// The preset's image, or the cached (64 entries, least recently used out) rendering.
ImageRef ImageForSymbol(AppContext& app, std::string_view symbol_name);
void FreeAllIcons(AppContext& app);

}  // namespace tiloma
