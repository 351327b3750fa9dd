#include "exec/worker.h"

#include <memory>
#include <mutex>

#include "core/app.h"

namespace tiloma {

// Filled in with script execution: posts a fixed result for now.
void RunWorker(App& app, RunJob job) {
  auto result = std::make_shared<RunResult>();
  result->Index = job.Index;
  result->Generation = job.Generation;
  result->Output = "--";
  std::lock_guard lock(app.state.StateLock);
  if (!app.state.ShuttingDown) {
    app.platform.PostEvent(Event::Custom(EventKind::kRunResult, result));
  }
  app.state.WorkerRunning = false;
  app.state.WorkerThread = kNoThread;
}

}  // namespace tiloma
