#include "integration/login_item.h"

#include "core/app.h"

namespace tiloma {

// Filled in with start at login.
void ReadStartAtLogin(App&) {}
void ToggleStartAtLogin(App&) {}

}  // namespace tiloma
