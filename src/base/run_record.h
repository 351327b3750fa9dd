#pragma once

#include <cstdint>

#include "base/thread_handle.h"

namespace tiloma {

// One item's runs: at most one at a time, and only the latest generation's result is shown.
// Guarded by StateLock.
struct RunRecord {
  int64_t Generation = 0;
  bool WorkerRunning = false;
  ThreadHandle WorkerThread = kNoThread;
  // Every worker ever started is waited for before the app goes away (see ~App).
  ThreadHandle LastStartedWorker = kNoThread;
};

}  // namespace tiloma
