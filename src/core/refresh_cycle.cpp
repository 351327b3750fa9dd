#include "core/refresh_cycle.h"

#include "core/app.h"

namespace tiloma {

void StartRun(App&) {}
void SwitchScript(App&, int64_t) {}
void ArmRefreshTimer(App&, int64_t) {}
void RefreshTick(App&) {}
void PresentResult(App&, std::shared_ptr<RunResult>) {}
void RunNextScript(App&) {}
void CopyLastOutput(App&) {}
void TogglePause(App&) {}

}  // namespace tiloma
