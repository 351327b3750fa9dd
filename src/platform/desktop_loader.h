#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace tiloma {

// Loads the GTK desktop module (beside the executable in the build tree, else in
// <exe>/../<libdir>/tiloma/ of the install the executable belongs to) and makes
// its platform. None when the module is missing or no display can be opened; `error` then
// says why in one line. Terminal mode never calls this, so it never maps GTK.
std::shared_ptr<Platform> LoadDesktopPlatform(std::string* error);

// <prefix>/<datadir>/icons of the install the executable belongs to, when it exists: the
// desktop adds it to the icon theme and tells the panel about it. None in the build tree.
std::optional<std::string> InstalledIconFolder();

// The module's file name and its one exported function:
//   Platform* tiloma_desktop_create(const char* version, char* error, size_t error_size)
// It refuses (returns null with a reason) when `version` is not the version it was built as.
inline constexpr const char* kDesktopModuleName = "tiloma-desktop.so";
inline constexpr const char* kDesktopFactoryName = "tiloma_desktop_create";
using DesktopFactory = Platform* (*)(const char* version, char* error, size_t error_size);

}  // namespace tiloma
