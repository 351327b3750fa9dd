#pragma once

namespace tiloma {

struct App;

void CheckForUpdates(App& app);        // menu command 14
void HandleUpdateAvailable(App& app);  // UpdateAvailableEvent
void HandleUpToDate(App& app);         // UpToDateEvent

}  // namespace tiloma
