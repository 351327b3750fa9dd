#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "exec/run_records.h"

namespace tiloma {

struct App;
struct TrayItem;

// Starts a run of the item's script unless one of its runs is in progress or shutdown has
// begun.
void StartRun(App& app, TrayItem& item);
// Every item's run (a wake from sleep, a change of the script list).
void StartRuns(App& app);
// Makes script `target` active (wrapping), saves, rebuilds the menus, re-arms and runs.
void SwitchScript(App& app, int64_t target);
// (Re)starts the item's refresh timer with the interval, at least one second.
void ArmRefreshTimer(App& app, TrayItem& item, int64_t interval_sec);
void RefreshTick(App& app, TrayItem& item);
// Shows an accepted result on its item; discards a stale one. A result of a script that
// changed during its run is discarded and the item's script runs at once.
void PresentResult(App& app, TrayItem& item, std::shared_ptr<RunResult> result);

// Prefix, badge of the item's last accepted result, `output`, cut to MaxLen with "...".
std::string ComposeStatusTitle(App& app, const TrayItem& item, const ScriptEntry& script,
                               const std::string& output);

}  // namespace tiloma
