#pragma once

namespace tiloma {

struct AppContext;

void CheckForUpdates(AppContext& app);        // menu command 14
void HandleUpdateAvailable(AppContext& app);  // UpdateAvailableEvent
void HandleUpToDate(AppContext& app);         // UpToDateEvent

}  // namespace tiloma
