#include "app/shutdown.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/loop_run_start.h"
#include "app/stream_cycle.h"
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

// Waits a bounded time for the item's worker; returns it (kNoThread when there was none).
ThreadHandle WaitForWorker(App& app, TrayItem& item) {
  AppState& s = app.state;
  ThreadHandle worker = kNoThread;
  for (int poll = 0; poll < kWorkerWaitPolls; ++poll) {
    {
      std::lock_guard lock(s.StateLock);
      worker = item.Run.WorkerThread;
    }
    if (worker == kNoThread || !IsThreadAlive(worker))
      break;
    if (WaitThread(worker, kWorkerPollMs))
      break;
  }
  std::lock_guard lock(s.StateLock);
  if (item.Run.WorkerThread == worker) {
    item.Run.WorkerThread = kNoThread;
    item.Run.WorkerRunning = false;
  }
  return worker;
}

}  // namespace

void ShutDown(App& app) {
  AppState& s = app.state;
  s.QuitRequested = true;
  StopStreams(app);  // before anything else goes: their trees are stopped, not left behind
  for (const auto& item : app.Items) {
    item->RefreshTimer.Reset();
    item->TitleCycleTimer.Reset();
  }
  {
    std::lock_guard lock(s.StateLock);
    s.ShuttingDown = true;
    for (const auto& item : app.Items)
      ++item->Run.Generation;
  }
  StopLoopRuns(app);  // their trees are stopped; nothing is posted
  bool worker_alive = false;
  for (const auto& item : app.Items) {
    ThreadHandle worker = WaitForWorker(app, *item);
    worker_alive = worker_alive || (worker != kNoThread && IsThreadAlive(worker));
  }
  // Nothing a run started outlives the program (a click's program is not a run's).
  EndAllRunLeftovers();
  for (const auto& item : app.Items)
    DestroyStatusItem(item->View);
  // The pause gives a late result its chance to arrive: only a worker still alive can post
  // one, so without it there is nothing to wait for.
  DrainEvents(app.platform);
  if (worker_alive) {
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
