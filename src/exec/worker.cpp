/*
 * Carries one job from start to result on the calling thread: leftovers are ended, the child is
 * started and supervised while its lines are collected, and the outcome becomes a result stamped
 * with its duration.
 */
#include "exec/worker.h"

#include <algorithm>
#include <memory>
#include <string>

#include "exec/child_process.h"
#include "exec/run_leftovers.h"
#include "exec/run_output.h"
#include "exec/supervision.h"

namespace tiloma {

WorkerResult RunWorkerJob(const WorkerJob& job, const std::function<bool()>& stop_requested) {
  // Taken before the leftovers are ended, so that time and the child's start count towards both
  // the deadline and the duration.
  const int64_t t0 = RunClockMs();
  auto done = [t0](WorkerResult result) {
    result.DurationMs = std::max<int64_t>(0, RunClockMs() - t0);
    return result;
  };
  const ShellInvocation& invocation = job.Invocation;
  // What the script's last run left running goes before it starts again.
  if (!job.LeftoverKey.empty())
    EndRunLeftovers(job.LeftoverKey);
  std::unique_ptr<ChildProcess> child =
      StartChild(invocation.Program, invocation.Arguments, invocation.WorkingDirectory, true, true,
                 invocation.Environment);
  if (!child)
    return done({WorkerEnd::kNotStarted, -1, {}, false, 1});

  OutputCollector output(job);
  const ChildEnd end = SuperviseChild(
      *child, [&output](std::string_view line) { return output.Add(line); }, t0,
      RunDeadlineMs(job.TimeoutSec),
      [&stop_requested] { return stop_requested && stop_requested(); }, RunClockMs);
  // A stopped run gives up the lines collected so far.
  if (end == ChildEnd::kStopped)
    return done({WorkerEnd::kTimedOut, -1, {}, false, 1});
  return done(EndedRunResult(job, child, output));
}

}  // namespace tiloma
