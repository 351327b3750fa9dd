#include "app/app.h"

#include "app/loop_run_start.h"
#include "exec/thread_facility.h"

namespace tiloma {

App::App(Platform& platform_in, AppConfig config_in)
    : AppContext(platform_in, std::move(config_in)) {
  UseStrings(*this, StringTable{});
  Items.push_back(std::make_unique<TrayItem>(platform, 0, std::nullopt));
  SummaryResult = &Items.front()->Shown;
  OnIconsRebuilt = [this] { RebuildItemViews(*this); };
}

App::~App() {
  // A worker left running by the bounded shutdown wait still uses this app; it stops its
  // process tree as soon as it sees ShuttingDown, so this wait is short.
  {
    std::lock_guard lock(state.StateLock);
    state.ShuttingDown = true;
  }
  for (const auto& item : Items) {
    ThreadHandle worker;
    {
      std::lock_guard lock(state.StateLock);
      worker = item->Run.LastStartedWorker;
    }
    while (!WaitThread(worker, 1000)) {
    }
  }
  for (ThreadHandle worker : RetiredWorkers) {
    while (!WaitThread(worker, 1000)) {
    }
  }
}

}  // namespace tiloma
