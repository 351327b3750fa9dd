#include "app/app.h"

#include "exec/thread_facility.h"

namespace tiloma {

App::App(Platform& platform_in, AppConfig config_in)
    : AppContext(platform_in, std::move(config_in)) {}

App::~App() {
  // A worker left running by the bounded shutdown wait still uses this app; it stops its
  // process tree as soon as it sees ShuttingDown, so this wait is short.
  {
    std::lock_guard lock(state.StateLock);
    state.ShuttingDown = true;
  }
  while (!WaitThread(state.LastStartedWorker, 1000)) {
  }
}

}  // namespace tiloma
