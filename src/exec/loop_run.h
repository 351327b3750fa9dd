#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "exec/run_output.h"
#include "exec/worker.h"

namespace tiloma {

class ChildProcess;

// A run of a job on the caller's loop instead of a thread of its own: the same child, the same
// collected output, deadline and outcome as RunWorkerJob, with nothing here that waits. The
// caller watches the descriptors it names, arms a timer for the deadline (and for the slice
// while one is asked for) and calls Serve when one of them is ready; once Serve says the run
// is over, Result holds what RunWorkerJob would have returned. Destroying a run that is not
// over stops its process tree and reports nothing.
class LoopRun {
 public:
  // What made the caller look: one stream's watch, the exit's, or a timer (both streams).
  enum class Ready { kOutput, kError, kExit, kTimer };

  // Ends what the script's last run left, then starts the child; a child that cannot be
  // started gives a run that is over already. `now_ms` is the run's clock.
  static std::unique_ptr<LoopRun> Start(WorkerJob job,
                                        std::function<int64_t()> now_ms = RunClockMs);
  ~LoopRun();
  LoopRun(const LoopRun&) = delete;
  LoopRun& operator=(const LoopRun&) = delete;

  bool Over() const { return result_.has_value(); }
  // The descriptors to watch for reading now; -1 for none. A stream read by the slice has
  // none (see SliceWanted); the exit has one once the output has ended.
  int OutputFd() const;
  int ErrorFd() const;
  int ExitFd();
  // True while the run is to be looked at once every kPollSliceMs instead of by a watch: a
  // stream read by the slice, or an exit that has no pidfd to watch.
  bool SliceWanted();
  // Milliseconds until the deadline has passed, at least 1.
  int64_t MsToDeadline() const;

  // Takes what `ready` says is there and checks the end and the deadline; true once the run
  // is over (its child ended, or was stopped at its deadline).
  bool Serve(Ready ready);
  // Stops the run now, as a stop request stops a worker's: its tree goes, and it is over as
  // timed out.
  void Stop();
  // The shell's pid (its run's process group); 0 when none was started.
  pid_t Pid() const { return pid_; }
  // Once over: how the run went.
  const WorkerResult& Result() const { return *result_; }

 private:
  LoopRun(WorkerJob job, std::function<int64_t()> now_ms);
  void Finish(WorkerResult result);
  void FinishEnded();
  void StopTree();

  WorkerJob job_;
  std::function<int64_t()> now_ms_;
  int64_t t0_ = 0;
  int64_t deadline_ms_ = 0;
  OutputCollector output_;
  std::unique_ptr<ChildProcess> child_;
  pid_t pid_ = 0;
  std::optional<WorkerResult> result_;
};

}  // namespace tiloma
