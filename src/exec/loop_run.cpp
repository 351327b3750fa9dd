#include "exec/loop_run.h"

#include <algorithm>
#include <utility>

#include "exec/child_process.h"
#include "exec/process_tree.h"
#include "exec/run_leftovers.h"
#include "exec/shell_command.h"
#include "exec/supervision.h"

namespace tiloma {

LoopRun::LoopRun(WorkerJob job, std::function<int64_t()> now_ms)
    : job_(std::move(job)),
      now_ms_(std::move(now_ms)),
      t0_(now_ms_()),
      deadline_ms_(RunDeadlineMs(job_.TimeoutSec)),
      output_(job_) {}

std::unique_ptr<LoopRun> LoopRun::Start(WorkerJob job, std::function<int64_t()> now_ms) {
  std::unique_ptr<LoopRun> run(new LoopRun(std::move(job), std::move(now_ms)));
  // What the script's last run left running goes before it starts again.
  if (!run->job_.LeftoverKey.empty())
    EndRunLeftovers(run->job_.LeftoverKey);
  const ShellInvocation& invocation = run->job_.Invocation;
  // Not waiting for the exec: the loop goes on at once, and a shell that cannot be executed
  // shows as the child's end.
  run->child_ = StartChildWithArgs(invocation.Program, SplitArgumentString(invocation.Arguments),
                                   invocation.WorkingDirectory, true, true,
                                   ChildStart{true, true, -1, &invocation.Environment, true});
  if (!run->child_) {
    run->Finish({WorkerEnd::kNotStarted, -1, {}, false, 1});
    return run;
  }
  run->pid_ = ChildProcessId(*run->child_);
  run->child_->output.read_until_empty = true;
  run->child_->error.read_until_empty = true;
  // A program that could not be executed has ended already.
  if (!ChildRunning(*run->child_))
    run->FinishEnded();
  return run;
}

LoopRun::~LoopRun() {
  if (child_ && !Over())
    KillProcessTree(*child_);
}

int LoopRun::OutputFd() const {
  if (Over() || child_->output.ended || ReadsBySlice(child_->output))
    return -1;
  return child_->output.fd.Get();
}

int LoopRun::ErrorFd() const {
  if (Over() || child_->error.ended || ReadsBySlice(child_->error))
    return -1;
  return child_->error.fd.Get();
}

int LoopRun::ExitFd() {
  if (Over() || !child_->output.ended)
    return -1;  // while the output is open the run goes on whatever the shell does
  return ChildExitFd(*child_);
}

bool LoopRun::SliceWanted() {
  if (Over())
    return false;
  return ChildReadsBySlice(*child_) || (child_->output.ended && ChildExitFd(*child_) < 0);
}

int64_t LoopRun::MsToDeadline() const {
  return std::max<int64_t>(1, deadline_ms_ - (now_ms_() - t0_) + 1);
}

bool LoopRun::Serve(Ready ready) {
  if (Over())
    return true;
  LetGoOfLaunch(*child_);
  const auto collect = [this](std::string_view line) { return output_.Add(line); };
  if (ready == Ready::kOutput || ready == Ready::kTimer)
    TakeChildOutputLines(*child_, collect);
  if (ready == Ready::kError || ready == Ready::kTimer)
    DrainChildError(*child_);  // a full error pipe would block the child
  if (now_ms_() - t0_ > deadline_ms_) {
    // A loop that was held up (a stop of the program, a slow handler) finds the deadline passed
    // by a run that may have ended in time.
    if (EndAtDeadline(*child_, collect) == ChildEnd::kEnded) {
      FinishEnded();
    } else {
      CloseChild(child_);
      Finish({WorkerEnd::kTimedOut, -1, {}, false, 1});
    }
    return true;
  }
  if (!ChildRunning(*child_))
    FinishEnded();
  return Over();
}

void LoopRun::Stop() {
  if (!Over())
    StopTree();
}

void LoopRun::StopTree() {
  KillProcessTree(*child_);
  CloseChild(child_);
  Finish({WorkerEnd::kTimedOut, -1, {}, false, 1});
}

void LoopRun::FinishEnded() {
  // A shell that could not be executed at all says so, as a start that failed at once does.
  if (ChildStartError(*child_) != 0 && !IsStartableProgram(job_.Invocation.Program))
    Finish({WorkerEnd::kNotStarted, -1, {}, false, 1});
  else
    Finish(EndedRunResult(job_, child_, output_));
}

void LoopRun::Finish(WorkerResult result) {
  result.DurationMs = std::max<int64_t>(0, now_ms_() - t0_);
  result_ = std::move(result);
}

}  // namespace tiloma
