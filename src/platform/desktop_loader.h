#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tiloma {

// Loads the GTK desktop module (beside the executable or in the install prefix) and makes
// its platform. None when the module is missing or no display can be opened; `error` then
// says why in one line. Terminal mode never calls this, so it never maps GTK.
std::shared_ptr<Platform> LoadDesktopPlatform(std::string* error);

}  // namespace tiloma
