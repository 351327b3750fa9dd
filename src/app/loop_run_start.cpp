/*
 * Drives script runs from the main loop through descriptor watches and timers. StartLoopRun stores
 * a run in App::LoopRuns; the watch callbacks and LoopRunTick then serve it, and after each serve
 * either Complete removes it and posts its result or Rewatch adjusts what is watched. The
 * callbacks carry the item's key instead of a pointer and look the run up again, so a call for a
 * run that is gone does nothing. StopLoopRuns empties the map at shutdown.
 */
#include "app/loop_run_start.h"

#include <mutex>
#include <optional>
#include <utility>

#include "app/app.h"
#include "app/run_worker.h"
#include "exec/supervision.h"

namespace tiloma {
namespace {

// Declared ahead because the watches made in Rewatch call it, and it calls Rewatch in turn.
void Serve(App& app, int64_t key, LoopRun::Ready ready);

// One watch in line with what the run asks for now: on `fd`, or none for -1.
void Rewatch(App& app, int64_t key, FdWatch& watch, int& watched, int fd, LoopRun::Ready ready) {
  // Left alone when nothing changed: the same descriptor with a live watch, or -1 with none. A
  // watch that is no longer active is made again even for the same descriptor.
  if (fd == watched && watch.Active() == (fd >= 0))
    return;
  watch.Reset();
  watched = fd;
  if (fd >= 0)
    watch = FdWatch(app.platform, fd, [&app, key, ready] { Serve(app, key, ready); });
}

void Rewatch(App& app, int64_t key, ItemLoopRun& r) {
  Rewatch(app, key, r.OutputWatch, r.OutputWatched, r.Run->OutputFd(), LoopRun::Ready::kOutput);
  Rewatch(app, key, r.ErrorWatch, r.ErrorWatched, r.Run->ErrorFd(), LoopRun::Ready::kError);
  Rewatch(app, key, r.ExitWatch, r.ExitWatched, r.Run->ExitFd(), LoopRun::Ready::kExit);
  // A slice timer already running is kept, since replacing it at each serve would keep putting off
  // its tick.
  if (!r.Run->SliceWanted())
    r.SliceTimer.Reset();
  else if (!r.SliceTimer.Active())
    r.SliceTimer = Timer(app.platform, kPollSliceMs);
}

// The run is over: its result goes the way a worker's goes, and the run's watches with it.
void Complete(App& app, int64_t key) {
  auto found = app.LoopRuns.find(key);
  if (found == app.LoopRuns.end())
    return;
  // Taken out of the map before the result is posted, so LoopRunInProgress is already false by
  // then. The result and the record are secured before reset() destroys the run they come from.
  std::unique_ptr<ItemLoopRun> done = std::move(found->second);
  app.LoopRuns.erase(found);
  std::shared_ptr<RunResult> result =
      MakeRunResult(app, done->Job.Script, done->Job, done->Run->Result());
  std::shared_ptr<RunRecord> record = std::move(done->Record);
  done.reset();
  PostRunResult(app, *record, std::move(result));
}

void Serve(App& app, int64_t key, LoopRun::Ready ready) {
  auto found = app.LoopRuns.find(key);
  if (found == app.LoopRuns.end())
    return;
  ItemLoopRun& r = *found->second;
  if (r.Run->Serve(ready)) {
    // Complete destroys the run that r refers to, so r must not be used after this call.
    Complete(app, key);
    return;
  }
  Rewatch(app, key, r);
}

}  // namespace

void StartLoopRun(App& app, TrayItem& item, RunJob job) {
  std::optional<WorkerJob> work = ComposeWorkerJob(job.Script, job.DarkMode, job.Button);
  if (!work) {
    // Nothing to start: the result says so at once, as a worker's would.
    PostRunResult(app, item.Run, MakeRunResult(app, job.Script, job, std::nullopt));
    return;
  }
  auto r = std::make_unique<ItemLoopRun>();
  r->Record = item.RunShared;
  r->Job = std::move(job);
  r->Run = LoopRun::Start(std::move(*work));
  const int64_t key = item.Key;
  // Refers to the object itself, so it stays valid when the owning pointer moves into the map.
  ItemLoopRun& run = *r;
  app.LoopRuns[key] = std::move(r);
  // A run that is over right after Start is completed here, before any watch or timer is made for
  // it.
  if (run.Run->Over()) {
    Complete(app, key);
    return;
  }
  Rewatch(app, key, run);
  run.DeadlineTimer = Timer(app.platform, run.Run->MsToDeadline());
}

bool LoopRunInProgress(const App& app, const TrayItem& item) {
  return app.LoopRuns.count(item.Key) != 0;
}

bool LoopRunTick(App& app, const Event& tick) {
  for (auto& [key, r] : app.LoopRuns) {
    const bool deadline = r->DeadlineTimer.Owns(tick);
    if (!deadline && !r->SliceTimer.Owns(tick))
      continue;
    // A copy, because key lives in the map entry that Complete erases. The erased entry also ends
    // the iteration, hence the return right after it.
    const int64_t run_key = key;
    if (r->Run->Serve(LoopRun::Ready::kTimer)) {
      Complete(app, run_key);
      return true;
    }
    // Timers due together tick together: one that came early waits for the rest.
    if (deadline)
      r->DeadlineTimer = Timer(app.platform, r->Run->MsToDeadline());
    Rewatch(app, run_key, *r);
    return true;
  }
  return false;
}

void StopLoopRuns(App& app) {
  while (!app.LoopRuns.empty()) {
    auto first = app.LoopRuns.begin();
    std::unique_ptr<ItemLoopRun> run = std::move(first->second);
    app.LoopRuns.erase(first);
    // Kept beyond reset(), because the flag in it is cleared only after the run has been stopped.
    std::shared_ptr<RunRecord> record = std::move(run->Record);
    run.reset();  // stops its tree
    // No result is posted for these runs, so the count and the flag set before StartLoopRun are
    // taken back here.
    app.RunsInFlight.fetch_sub(1);
    std::lock_guard lock(app.state.StateLock);
    record->WorkerRunning = false;
  }
}

}  // namespace tiloma
