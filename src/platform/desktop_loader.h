#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tiloma {

// Loads the GTK desktop module (beside the executable or in the install prefix) and makes
// its platform. None when the module is missing or no display can be opened; `error` then
// says why in one line. Terminal mode never calls this, so it never maps GTK.
std::shared_ptr<Platform> LoadDesktopPlatform(std::string* error);

// The module's file name and its one exported function:
//   Platform* tiloma_desktop_create(const char* version, char* error, size_t error_size)
// It refuses (returns null with a reason) when `version` is not the version it was built as.
inline constexpr const char* kDesktopModuleName = "tiloma-desktop.so";
inline constexpr const char* kDesktopFactoryName = "tiloma_desktop_create";
using DesktopFactory = Platform* (*)(const char* version, char* error, size_t error_size);

}  // namespace tiloma
