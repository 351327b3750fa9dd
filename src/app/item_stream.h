#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/script_entry.h"
#include "exec/stream_run.h"
#include "platform/fd_watch.h"
#include "platform/timer.h"

namespace tiloma {

// An item's stream (app/stream_cycle.h): the script kept running, the watches of its output
// and its end, and the two timers that run only while they have something to do.
struct ItemStream {
  std::unique_ptr<StreamRun> Run;
  FdWatch OutputWatch;
  FdWatch ExitWatch;
  // Armed while an update waits: lines that come faster than it ticks are coalesced, and the
  // output is read once a tick meanwhile.
  Timer PaceTimer;
  // Armed while the stream waits to start: at once for a new one, after a wait for an ended one.
  Timer RestartTimer;
  // The script and index it was started with, and the generation of its results.
  ScriptEntry Script;
  int64_t Index = -1;
  int64_t Generation = 0;
  int64_t StartedMs = 0;
  int64_t LastShownMs = 0;
  int64_t LastDataMs = 0;
  // The wait before the next start: the interval, doubled while it keeps ending at once.
  int64_t BackoffSec = 0;
  bool Relaunch = false;       // the next start is a restart: the title keeps its end
  bool FirstStart = false;     // the restart timer's tick starts a new stream, not a restart
  bool BlockSettling = false;  // a plugin's unfinished block waits for a quiet moment
  size_t SettlingBytes = 0;    // its size when it last grew
  std::string LastText;        // the newest line shown (what an end's badge goes with)
};

}  // namespace tiloma
