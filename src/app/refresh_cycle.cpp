#include "app/refresh_cycle.h"

#include <climits>
#include <mutex>
#include <utility>

#include "app/app.h"
#include "app/apply_state_change.h"
#include "app/loop_run_start.h"
#include "app/plugin_actions.h"
#include "app/run_worker.h"
#include "app/script_pin.h"
#include "app/settings_file.h"
#include "app/stream_cycle.h"
#include "base/utf8_text.h"
#include "context/script_ops.h"
#include "exec/thread_facility.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "menubar/symbol_images.h"
#include "settings/local_time_format.h"
#include "settingswindow/appearance_refresh.h"
#include "settingswindow/settings_window.h"

namespace tiloma {
namespace {

// The platform timer holds its period in a signed 32-bit millisecond count.
constexpr int64_t kLongestTimerPeriodMs = INT32_MAX;

// The settings a run's output depends on. The others (name, symbol, interval, prefix, length,
// badge) only change how a result is shown, and it is shown with the script as it is now.
bool SameRunInputs(const ScriptEntry& a, const ScriptEntry& b) {
  return a.Command == b.Command && a.WorkDir == b.WorkDir && a.ExtraPath == b.ExtraPath &&
         a.TimeoutSec == b.TimeoutSec && a.CleanOutput == b.CleanOutput &&
         a.EmptyText == b.EmptyText && a.BlockletOutput == b.BlockletOutput;
}

enum class Verdict {
  kAccepted,
  kStale,          // an older run's, or shutdown has begun
  kScriptChanged,  // the latest run's, but the item shows another script now
};

// The one place that decides what becomes of a result. An accepted one is stored in the
// item's last-run fields.
Verdict JudgeResult(App& app, TrayItem& item, const RunResult& result) {
  AppState& s = app.state;
  int64_t shown_index;
  ScriptEntry shown = ItemScript(app, item, &shown_index);
  std::lock_guard lock(s.StateLock);
  if (s.ShuttingDown || result.Generation != item.Run.Generation)
    return Verdict::kStale;
  // A switch, a next, an import, a live reload or an edit in the settings window during the
  // run: its output belongs to a script that is no longer the one the item shows.
  if (result.Index != shown_index || !SameRunInputs(item.RunStartedWith, shown))
    return Verdict::kScriptChanged;
  ItemPresentation& p = item.Shown;
  p.LastOutput = result.Output;
  p.LastExitCode = result.ExitCode;
  p.LastErrorFlag = result.ErrorFlag;
  p.LastTimedOut = result.TimedOut;
  p.LastDurationMs = result.DurationMs;
  p.LastFace = result.Face;
  return Verdict::kAccepted;
}

// The item of its own that shows the main item's active script, when there is one: it runs the
// script for both, so the script runs once per interval and both show that run.
TrayItem* RunsForMain(App& app, const TrayItem& item) {
  if (item.Key != 0 || item.Pin)
    return nullptr;
  int64_t active;
  std::optional<uint64_t> active_id;
  {
    std::lock_guard lock(app.state.StateLock);
    active = app.state.ActiveIndex;
    const ScriptList& scripts = app.state.ScriptList;
    if (active >= 0 && active < static_cast<int64_t>(scripts.size()))
      active_id = ItemStableHash(scripts[static_cast<size_t>(active)]);
  }
  // Asked at every result: an item whose id is not the active script's is passed over
  // without looking its script up.
  for (const auto& other : app.Items) {
    if (!other->OwnPanelItem)
      continue;
    const std::optional<uint64_t> id =
        other->Pin ? StableIdHash(other->Pin->StableId) : std::nullopt;
    if (id && active_id && *id != *active_id)
      continue;
    if (PinnedIndex(app, *other) == active)
      return other.get();
  }
  return nullptr;
}

}  // namespace

void StartRun(App& app, TrayItem& item) {
  if (app.RunsElsewhere && app.RunsElsewhere(item))
    return;  // the tray runs it, and hands the result over
  if (TrayItem* runner = RunsForMain(app, item)) {
    runner->PendingButton = std::exchange(item.PendingButton, 0);
    StartRun(app, *runner);
    return;
  }
  // A click's button goes with this run or with none: a dropped run must not hand it on.
  const int button = std::exchange(item.PendingButton, 0);
  // The job is made whole before anything starts: the worker gets the script the item shows
  // now, and calls nothing of the app to learn it. What the item is doing and whether its
  // pinned script is there are asked with it.
  RunJob job;
  job.Button = button;
  job.Script = ItemScript(app, item, &job.Index);
  const bool gone = PinnedScriptGone(app, item);
  const bool loop_run = LoopRunInProgress(app, item);
  if (StartStreamRun(app, item, job.Script, job.Index))
    return;
  AppState& s = app.state;
  RunRecord& run = item.Run;
  {
    std::lock_guard lock(s.StateLock);
    if (s.ShuttingDown)
      return;
    if (loop_run)
      return;  // a run is in progress: dropped, not queued
    if (run.WorkerThread != kNoThread && run.WorkerRunning) {
      if (IsThreadAlive(run.WorkerThread))
        return;  // a run is in progress: dropped, not queued
      run.WorkerThread = kNoThread;
      run.WorkerRunning = false;
    }
  }
  // A pin whose script is gone runs nothing: another script stands in its place.
  if (gone) {
    ShowGonePin(app, item);
    return;
  }
  job.DarkMode = IsDarkAppearance(app);
  job.Item = item.Key;
  {
    std::lock_guard lock(s.StateLock);
    job.Generation = ++run.Generation;
    run.WorkerRunning = true;
  }
  item.RunStartedWith = job.Script;
  app.RunsInFlight.fetch_add(1);
  if (!app.RunsOnLoop) {
    ThreadHandle thread =
        StartThread([&app, record = item.RunShared, job = std::move(job)]() mutable {
          RunWorker(app, std::move(record), std::move(job));
        });
    std::lock_guard lock(s.StateLock);
    if (thread == kNoThread) {
      app.RunsInFlight.fetch_sub(1);
      run.WorkerRunning = false;
      run.WorkerThread = kNoThread;
      return;
    }
    run.WorkerThread = thread;
    run.LastStartedWorker = thread;
    return;
  }
  StartLoopRun(app, item, std::move(job));
}

void StartRuns(App& app) {
  for (const auto& item : app.Items)
    StartRun(app, *item);
}

void ArmRefreshTimer(App& app, TrayItem& item, int64_t interval_sec) {
  if (!app.platform.WindowExists(kHiddenMainWindow))
    return;
  item.RefreshTimer.Reset();
  item.ArmedIntervalSec = interval_sec;
  const ScriptEntry script = ItemScript(app, item);
  if (IsStreamingScript(script))
    return;  // a stream is not polled: it says when there is news
  int64_t seconds = interval_sec < 2 ? 1 : interval_sec;
  int64_t period_ms =
      seconds > kLongestTimerPeriodMs / 1000 ? kLongestTimerPeriodMs : seconds * 1000;
  if (item.Folder)
    period_ms = item.Folder->IntervalMs;  // a file name may ask for milliseconds
  item.RefreshTimer = Timer(app.platform, period_ms);
}

void SwitchScript(App& app, int64_t target) {
  StateChange change;
  {
    std::lock_guard lock(app.state.StateLock);
    change.WindowRow = ActivateScript(app.state, target);
  }
  ApplyStateChange(app, change);
}

int64_t ItemsShowing(App& app, int64_t index, bool run) {
  int64_t count = 0;
  for (const auto& item : app.Items) {
    int64_t shown = -1;
    if (item->Pin) {
      shown = PinnedIndex(app, *item).value_or(-1);
    } else {
      std::lock_guard lock(app.state.StateLock);
      shown = app.state.ActiveIndex;
    }
    if (shown != index)
      continue;
    ++count;
    if (run)
      StartRun(app, *item);
  }
  return count;
}

bool RunStillCurrent(const TrayItem& item, const ScriptEntry& script) {
  return item.RefreshTimer.Number() != 0 && item.ArmedIntervalSec == script.IntervalSec &&
         SameRunInputs(item.RunStartedWith, script);
}

void RefreshTick(App& app, TrayItem& item) {
  RefreshIconsForAppearance(app);
  if (RunsForMain(app, item))
    return;  // the script's own item runs it on its own timer, for both
  bool paused;
  {
    std::lock_guard lock(app.state.StateLock);
    paused = app.state.Paused != 0;
  }
  if (!paused)
    StartRun(app, item);
}

void PresentResult(App& app, TrayItem& item, std::shared_ptr<RunResult> result) {
  if (!result)
    return;
  AppState& s = app.state;
  switch (JudgeResult(app, item, *result)) {
    case Verdict::kAccepted:
      break;
    case Verdict::kStale:
      return;
    case Verdict::kScriptChanged:
      // The request that changed the script was dropped while this run was in progress;
      // the worker is done now, so the item's script runs at once, not at the next tick.
      StartRun(app, item);
      return;
  }
  ItemPresentation& shown = item.Shown;
  shown.PresentedScript = ItemScript(app, item);
  const ScriptEntry& script = shown.PresentedScript;

  // A plugin whose title lines take turns keeps its turn across refreshes.
  const std::string* line = PresentPluginResult(app, item, *result);
  std::string title = ComposeStatusTitle(app, item, script, line ? *line : shown.LastOutput);
  shown.LastTitle = title;
  ++app.PresentedCount;

  SetStatusImage(app, item.View, script.SymbolName);
  RefreshStatusToolTip(app, item.View, script, true);
  SetStatusTitle(item.View, title);
  // A bar block's short text is composed as the title is (prefix, length); without one the
  // bar shortens nothing.
  const BlockFace& face = shown.LastFace;
  SetStatusFace(item.View,
                face.ShortText.empty() ? std::string()
                                       : ComposeStatusTitle(app, item, script, face.ShortText),
                face.Color);
  RefreshStatusAttention(app, item.View, shown);
  SetStatusMenuItemText(item.View, kMenuUpdatedLine,
                        app.Words.Run.Updated + FormatLocalTime("%hh:%ii:%ss"));

  if (app.OnPresented)
    app.OnPresented(item, *result);

  // The main item shows the same run when its active script is this item's.
  if (item.OwnPanelItem && RunsForMain(app, app.MainItem()) == &item) {
    TrayItem& main = app.MainItem();
    auto same = std::make_shared<RunResult>(*result);
    {
      std::lock_guard lock(s.StateLock);
      same->Generation = main.Run.Generation;
    }
    same->Item = main.Key;
    main.RunStartedWith = item.RunStartedWith;
    PresentResult(app, main, std::move(same));
  }

  // The window's summary is the first item's.
  if (&item == &app.MainItem() && app.platform.WindowExists(kSettingsWindow)) {
    if (app.platform.IsWindowVisible(kSettingsWindow)) {
      s.SettingsWindowShown = true;
      RefreshIconsForAppearance(app);
    } else if (s.SettingsWindowShown) {
      RefreshIconsForAppearance(app);
    }
    app.platform.SetControlText(kStatusSummaryText, ComposeStatusSummary(app));
  }
}

std::string ComposeStatusTitle(App& app, const TrayItem& item, const ScriptEntry& script,
                               const std::string& output) {
  const ItemPresentation& s = item.Shown;
  std::string body;
  if (s.LastTimedOut != 0) {
    body = script.ShowErrBadge != 0 ? app.Words.Run.TimeoutBadge + output : output;
  } else if (s.LastErrorFlag != 0 && script.ShowErrBadge != 0) {
    body = "[Err " + std::to_string(s.LastExitCode) + "] " + output;
  } else {
    body = output;
  }
  std::string title = script.Prefix + body;
  auto max_len = static_cast<size_t>(script.MaxLen);
  if (Utf16Length(title) > max_len) {
    // A cut inside a character above U+FFFF moves back one unit; the title stays valid.
    title = Utf16Prefix(title, max_len - 3) + "...";
  }
  return title;
}

}  // namespace tiloma
