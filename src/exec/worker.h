#pragma once

#include "exec/run_records.h"

namespace tiloma {

struct App;

// The body of a worker thread: runs the job's script, then posts its RunResult as a
// RunResultEvent and clears WorkerRunning and WorkerThread in one locked step (nothing is
// posted once ShuttingDown is set).
void RunWorker(App& app, RunJob job);

}  // namespace tiloma
