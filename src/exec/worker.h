#pragma once

#include "exec/run_records.h"

namespace tiloma {

struct AppContext;

// The body of a worker thread: runs the job's script, then posts its RunResult as a
// RunResultEvent and clears WorkerRunning and WorkerThread in one locked step (nothing is
// posted once ShuttingDown is set).
void RunWorker(AppContext& app, RunJob job);

}  // namespace tiloma
