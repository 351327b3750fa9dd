#pragma once

#include "exec/run_records.h"

namespace tiloma {

struct App;
struct TrayItem;

// The body of an item's worker thread: runs the job's script (exec/worker), words its outcome
// for the person ("Timed out after 5s", "Exit 3"), cleans it, then posts its RunResult and
// clears the item's WorkerRunning and WorkerThread in one locked step (nothing is posted once
// ShuttingDown is set).
void RunWorker(App& app, TrayItem& item, RunJob job);

}  // namespace tiloma
