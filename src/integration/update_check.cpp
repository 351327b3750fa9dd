#include "integration/update_check.h"

#include "core/app.h"

namespace tiloma {

// Filled in with the update check.
void CheckForUpdates(App&) {}
void HandleUpdateAvailable(App&) {}
void HandleUpToDate(App&) {}

}  // namespace tiloma
