#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "exec/run_records.h"

namespace tiloma {

struct App;

// Starts a run of the active script unless one is in progress or shutdown has begun.
void StartRun(App& app);
// Makes script `target` active (wrapping), saves, rebuilds the menu, re-arms and runs.
void SwitchScript(App& app, int64_t target);
// (Re)starts the refresh timer with the interval, at least one second.
void ArmRefreshTimer(App& app, int64_t interval_sec);
void RefreshTick(App& app);
// Shows an accepted result on the status item; discards a stale one. A result of a script
// that changed during its run is discarded and the active script runs at once.
void PresentResult(App& app, std::shared_ptr<RunResult> result);

// Prefix, badge of the last accepted result, `output`, cut to MaxLen with "...".
std::string ComposeStatusTitle(App& app, const ScriptEntry& script, const std::string& output);

void RunNextScript(App& app);      // menu command 3
void RunPreviousScript(App& app);  // menu command 17, the wheel up
void CopyLastOutput(App& app);     // menu command 4
void TogglePause(App& app);        // menu command 5

}  // namespace tiloma
