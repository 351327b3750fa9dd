#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "exec/shell_command.h"

namespace tiloma {

// What one run executes: the composed shell invocation (environment included) and its limits.
struct WorkerJob {
  ShellInvocation Invocation;
  int64_t TimeoutSec = 0;
  // A plugin's output goes to its parser: lines kept apart by line feeds, with a larger cap.
  bool Plugin = false;
  // A blocklet's first lines go to its reader: kept apart, empty ones too (a line's place is
  // its meaning), and exit 33 is its call for attention, not a failure.
  bool Blocklet = false;
  // What the run leaves running is kept under this key (exec/run_leftovers.h) and ends when a
  // run with the same key starts; empty: nothing is kept.
  std::string LeftoverKey;
};

enum class WorkerEnd {
  kFinished,    // the child ended by itself; ExitCode says how
  kTimedOut,    // stopped at its deadline (or because the stop was requested)
  kNotStarted,  // the child could not be started
};

// How a run went. Output is the error line of a failed run when it wrote one, else the
// collected standard output (joined by " | ", a plugin's by line feeds, a blocklet's first
// lines by line feeds); empty when there was neither. A blocklet's exit 33 is finished without
// the error flag and keeps its standard output. Words for the person (a title, "Exit 3") are the
// caller's.
struct WorkerResult {
  WorkerEnd End = WorkerEnd::kFinished;
  int64_t ExitCode = 0;
  std::string Output;
  bool FromOutput = false;  // Output is the collected standard output
  int64_t ErrorFlag = 0;
  int64_t DurationMs = 0;
};

// Runs the job on the calling thread: starts the child, supervises it against its deadline
// and `stop_requested` (polled; true stops the process tree) and collects its output.
WorkerResult RunWorkerJob(const WorkerJob& job, const std::function<bool()>& stop_requested);

}  // namespace tiloma
