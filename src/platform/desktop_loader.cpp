#include "platform/desktop_loader.h"

namespace tiloma {

// Filled in with the desktop platform.
std::shared_ptr<Platform> LoadDesktopPlatform(std::string* error) {
  if (error)
    *error = "the desktop module is not built";
  return nullptr;
}

}  // namespace tiloma
