#include "menubar/symbol_images.h"

#include <algorithm>
#include <mutex>

#include "base/utf8_text.h"
#include "context/app_context.h"
#include "context/script_ops.h"
#include "i18n/string_table.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"

namespace tiloma {
namespace {

constexpr size_t kSymbolCacheCapacity = 64;

struct PresetSpec {
  const char* symbol_name;
  const char* label;
};

// Index 0 is "no image"; its label comes from the string table.
constexpr PresetSpec kPresets[] = {
    {"", ""},
    {"cpu", "cpu"},
    {"battery.100", "battery"},
    {"wifi", "wifi"},
    {"externaldrive", "externaldrive"},
    {"terminal", "terminal"},
    {"bolt.fill", "bolt"},
    {"checkmark.circle", "checkmark"},
    {"exclamationmark.triangle", "exclamationmark"},
    {"clock", "clock"},
    {"folder", "folder"},
    {"cloud", "cloud"},
    {"sun.max", "sun.max"},
    {"network", "network"},
};

}  // namespace

bool IsDarkAppearance(AppContext& app) {
  return AsciiLower(app.platform.AppearanceName()).find("dark") != std::string::npos;
}

ImageRef RenderSymbolImage(AppContext& app, std::string_view symbol_name, bool dark) {
  std::string name = TrimSpaces(symbol_name);
  if (!name.empty()) {
    auto image = std::make_shared<RgbaImage>();
    if (app.platform.DrawSymbol(name, dark, *image))
      return image;
  }
  // A symbol the system lacks gets the transparent image: blank, not none.
  if (!app.images.Blank)
    app.images.Blank = std::make_shared<const RgbaImage>();
  return app.images.Blank;
}

void BuildIconPresets(AppContext& app) {
  const bool dark = IsDarkAppearance(app);
  FreeAllIcons(app);
  app.state.LastAppearance = dark ? 1 : 0;
  std::vector<IconPreset>& presets = app.images.IconPresetList;
  presets.reserve(std::size(kPresets));
  for (const PresetSpec& spec : kPresets) {
    IconPreset preset;
    preset.SymbolName = spec.symbol_name;
    preset.Label = spec.label;
    if (!preset.SymbolName.empty())
      preset.Image = RenderSymbolImage(app, preset.SymbolName, dark);
    presets.push_back(std::move(preset));
  }
  presets.front().Label = LookupText(app.strings, "18");  // "no image": a word, not a name
}

ImageRef ImageForSymbol(AppContext& app, std::string_view symbol_name) {
  std::string key = TrimSpaces(symbol_name);
  if (key.empty())
    return {};
  for (const IconPreset& preset : app.images.IconPresetList) {
    if (preset.SymbolName == key)
      return preset.Image;
  }
  SymbolImages& images = app.images;
  std::list<std::string>& recency = images.Recency;
  // Images are shared: one handed out stays alive while its holder keeps it, so a cached
  // entry is always valid and a hit never needs a new rendering.
  if (auto hit = images.SymbolImageCache.find(key); hit != images.SymbolImageCache.end()) {
    recency.remove(key);
    recency.push_back(key);
    return hit->second;
  }
  while (images.SymbolImageCache.size() >= kSymbolCacheCapacity && !recency.empty()) {
    images.SymbolImageCache.erase(recency.front());
    recency.pop_front();
  }
  ImageRef image = RenderSymbolImage(app, key, IsDarkAppearance(app));
  if (!image)
    return {};
  images.SymbolImageCache[key] = image;
  recency.push_back(key);
  return image;
}

void FreeAllIcons(AppContext& app) {
  app.images.IconPresetList.clear();
  app.images.SymbolImageCache.clear();
  app.images.Recency.clear();
  app.state.LastAppearance = -1;
}

}  // namespace tiloma
