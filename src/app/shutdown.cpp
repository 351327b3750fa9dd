#include "app/shutdown.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "exec/run_leftovers.h"
#include "exec/thread_facility.h"
#include "menubar/status_item.h"
#include "menubar/symbol_images.h"
#include "settingswindow/settings_window.h"

namespace tiloma {
namespace {

constexpr int kWorkerWaitPolls = 120;
constexpr int64_t kWorkerPollMs = 25;
constexpr auto kDrainPause = std::chrono::milliseconds(30);

// Fetches until nothing is pending; results among the events are freed with them. True when
// there was something.
bool DrainEvents(Platform& platform) {
  bool drained = false;
  while (platform.FetchEvent())
    drained = true;
  return drained;
}

}  // namespace

void ShutDown(App& app) {
  AppState& s = app.state;
  s.QuitRequested = true;
  if (app.platform.WindowExists(kHiddenMainWindow)) {
    app.platform.RemoveTimer(kHiddenMainWindow, kRefreshTimer);
  }
  {
    std::lock_guard lock(s.StateLock);
    s.ShuttingDown = true;
    ++s.RunGeneration;
  }
  ThreadHandle worker = kNoThread;
  for (int poll = 0; poll < kWorkerWaitPolls; ++poll) {
    {
      std::lock_guard lock(s.StateLock);
      worker = s.WorkerThread;
    }
    if (worker == kNoThread || !IsThreadAlive(worker))
      break;
    if (WaitThread(worker, kWorkerPollMs))
      break;
  }
  {
    std::lock_guard lock(s.StateLock);
    if (s.WorkerThread == worker) {
      s.WorkerThread = kNoThread;
      s.WorkerRunning = false;
    }
  }
  // Nothing a run started outlives the program (a click's program is not a run's).
  EndAllRunLeftovers();
  DestroyStatusItem(app);
  // The pause gives a late result its chance to arrive: only a worker still alive can post
  // one, so without it there is nothing to wait for.
  DrainEvents(app.platform);
  if (worker != kNoThread && IsThreadAlive(worker)) {
    std::this_thread::sleep_for(kDrainPause);
    DrainEvents(app.platform);
  }
  FreeAllIcons(app);
  if (app.platform.WindowExists(kHiddenMainWindow))
    app.platform.CloseWindow(kHiddenMainWindow);
  if (app.platform.WindowExists(kSettingsWindow))
    app.platform.CloseWindow(kSettingsWindow);
}

}  // namespace tiloma
