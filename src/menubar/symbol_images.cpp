#include "menubar/symbol_images.h"

#include "core/app.h"

namespace tiloma {

// Filled in with the symbol images.
bool IsDarkAppearance(App&) {
  return false;
}
ImageRef RenderSymbolImage(App&, std::string_view, bool) {
  return {};
}
void BuildIconPresets(App&) {}
ImageRef ImageForSymbol(App&, std::string_view) {
  return {};
}
void RefreshIconsForAppearance(App&) {}
void FreeAllIcons(App&) {}

}  // namespace tiloma
