#pragma once

#include <memory>

#include "base/run_record.h"
#include "exec/run_records.h"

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

}  // namespace tiloma
