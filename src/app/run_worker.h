#pragma once

#include <memory>
#include <optional>

#include "base/run_record.h"
#include "exec/run_records.h"
#include "exec/worker.h"

namespace tiloma {

struct App;
struct TrayItem;

// The body of an item's worker thread: runs the job's script (exec/worker), words its outcome
// for the person ("Timed out after 5s", "Exit 3"), cleans it, then posts its RunResult and
// clears WorkerRunning and WorkerThread of the item's run record in one locked step (nothing is
// posted once ShuttingDown is set). The record is shared so that the item may go meanwhile:
// the result carries the item's key, and the loop looks the item up when it arrives. The run
// counts in App::RunsInFlight until then (StartRun counts it; the second form counts it
// itself): only the last result of runs in progress together wakes the loop at once.
void RunWorker(App& app, std::shared_ptr<RunRecord> run, RunJob job);
void RunWorker(App& app, TrayItem& item, RunJob job);

// The pieces of a run, shared by a worker and a run on the main loop (app/loop_run_start.h):
// the job of `script` (its composed shell invocation and environment); none when there is
// nothing to start.
std::optional<WorkerJob> ComposeWorkerJob(const ScriptEntry& script, bool dark_mode, int button);
// The run's outcome worded, cleaned and parsed as the item shows it; null when it cannot be
// made. `ran` none: there was nothing to start.
std::shared_ptr<RunResult> MakeRunResult(App& app, const ScriptEntry& script, const RunJob& job,
                                         const std::optional<WorkerResult>& ran);
// The run's last step: it no longer counts in App::RunsInFlight, its result is posted (unless
// shutdown has begun; with others in progress without a wake of its own) and the run record's
// WorkerRunning and WorkerThread are cleared, in one locked step.
void PostRunResult(App& app, RunRecord& run, std::shared_ptr<RunResult> result);

}  // namespace tiloma
