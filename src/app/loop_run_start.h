#pragma once

#include <cstdint>
#include <memory>

#include "base/run_record.h"
#include "exec/loop_run.h"
#include "exec/run_records.h"
#include "platform/event.h"
#include "platform/fd_watch.h"
#include "platform/timer.h"

namespace tiloma {

struct App;
struct TrayItem;

// A run on the main loop (App::RunsOnLoop): the child's output, error output and end are
// watched there and its deadline is a timer, so a run costs no thread. Kept by the app under
// the item's key, as a worker holds only its item's run record and key: an item removed
// meanwhile does not stop it, and its result, finding no item, is dropped.
struct ItemLoopRun {
  std::shared_ptr<RunRecord> Record;
  RunJob Job;
  std::unique_ptr<LoopRun> Run;
  // After the run, so that they go before it.
  FdWatch OutputWatch;
  FdWatch ErrorWatch;
  FdWatch ExitWatch;
  int OutputWatched = -1;  // the descriptors the watches are on
  int ErrorWatched = -1;
  int ExitWatched = -1;
  Timer DeadlineTimer;
  Timer SliceTimer;  // while a stream is read by the slice (a flood, a full line)
};

// StartRun's last step on the main loop: `job` (its generation taken, WorkerRunning set, the
// run counted in App::RunsInFlight) runs as a worker would, and its result is posted the same
// way (PostRunResult).
void StartLoopRun(App& app, TrayItem& item, RunJob job);
// True while the item's run on the loop is in progress.
bool LoopRunInProgress(const App& app, const TrayItem& item);
// A tick of a run's deadline or slice timer; false when the tick is not theirs.
bool LoopRunTick(App& app, const Event& tick);
// The shutdown: every run's tree is stopped and nothing is posted.
void StopLoopRuns(App& app);

}  // namespace tiloma
