#include "app/refresh_cycle.h"

#include <climits>
#include <mutex>

#include "app/app.h"
#include "app/apply_state_change.h"
#include "app/plugin_actions.h"
#include "base/utf8_text.h"
#include "context/script_ops.h"
#include "exec/thread_facility.h"
#include "exec/worker.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "menubar/symbol_images.h"
#include "settings/local_time_format.h"
#include "settings/settings_store.h"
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
         a.EmptyText == b.EmptyText;
}

enum class Verdict {
  kAccepted,
  kStale,          // an older run's, or shutdown has begun
  kScriptChanged,  // the latest run's, but the active script is another one now
};

// The one place that decides what becomes of a result. An accepted one is stored in the
// last-run fields.
Verdict JudgeResult(App& app, const RunResult& result) {
  AppState& s = app.state;
  int64_t active_index;
  ScriptEntry active = SnapshotActiveScript(s, app.strings, &active_index);
  std::lock_guard lock(s.StateLock);
  if (s.ShuttingDown || result.Generation != s.RunGeneration)
    return Verdict::kStale;
  // A switch, a next, an import, a live reload or an edit in the settings window during the
  // run: its output belongs to a script that is no longer the active one.
  if (result.Index != active_index || !SameRunInputs(app.RunStartedWith, active))
    return Verdict::kScriptChanged;
  s.LastOutput = result.Output;
  s.LastExitCode = result.ExitCode;
  s.LastErrorFlag = result.ErrorFlag;
  s.LastTimedOut = result.TimedOut;
  s.LastDurationMs = result.DurationMs;
  return Verdict::kAccepted;
}

}  // namespace

void StartRun(App& app) {
  AppState& s = app.state;
  {
    std::lock_guard lock(s.StateLock);
    if (s.ShuttingDown)
      return;
    if (s.WorkerThread != kNoThread && s.WorkerRunning) {
      if (IsThreadAlive(s.WorkerThread))
        return;  // a run is in progress: dropped, not queued
      s.WorkerThread = kNoThread;
      s.WorkerRunning = false;
    }
  }
  RunJob job;
  job.Script = SnapshotActiveScript(s, app.strings, &job.Index);
  job.DarkMode = IsDarkAppearance(app);
  {
    std::lock_guard lock(s.StateLock);
    job.Generation = ++s.RunGeneration;
    s.WorkerRunning = true;
  }
  app.RunStartedWith = job.Script;
  ThreadHandle thread =
      StartThread([&app, job = std::move(job)]() mutable { RunWorker(app, std::move(job)); });
  std::lock_guard lock(s.StateLock);
  if (thread == kNoThread) {
    s.WorkerRunning = false;
    s.WorkerThread = kNoThread;
    return;
  }
  s.WorkerThread = thread;
  s.LastStartedWorker = thread;
}

void ArmRefreshTimer(App& app, int64_t interval_sec) {
  if (!app.platform.WindowExists(kHiddenMainWindow))
    return;
  app.platform.RemoveTimer(kHiddenMainWindow, kRefreshTimer);
  int64_t seconds = interval_sec < 2 ? 1 : interval_sec;
  int64_t period_ms =
      seconds > kLongestTimerPeriodMs / 1000 ? kLongestTimerPeriodMs : seconds * 1000;
  app.platform.AddTimer(kHiddenMainWindow, kRefreshTimer, period_ms);
}

void SwitchScript(App& app, int64_t target) {
  StateChange change;
  {
    std::lock_guard lock(app.state.StateLock);
    change.WindowRow = ActivateScript(app.state, target);
  }
  ApplyStateChange(app, change);
}

void RefreshTick(App& app) {
  RefreshIconsForAppearance(app);
  bool paused;
  {
    std::lock_guard lock(app.state.StateLock);
    paused = app.state.Paused != 0;
  }
  if (!paused)
    StartRun(app);
}

void PresentResult(App& app, std::shared_ptr<RunResult> result) {
  if (!result)
    return;
  AppState& s = app.state;
  switch (JudgeResult(app, *result)) {
    case Verdict::kAccepted:
      break;
    case Verdict::kStale:
      return;
    case Verdict::kScriptChanged:
      // The request that changed the script was dropped while this run was in progress;
      // the worker is done now, so the active script runs at once, not at the next tick.
      StartRun(app);
      return;
  }
  s.PresentedScript = SnapshotActiveScript(s, app.strings);
  const ScriptEntry& script = s.PresentedScript;

  // A plugin whose title lines take turns keeps its turn across refreshes.
  const std::string* line = PresentPluginResult(app, *result);
  std::string title = ComposeStatusTitle(app, script, line ? *line : s.LastOutput);
  s.LastTitle = title;
  ++app.PresentedCount;

  SetStatusImage(app, script.SymbolName);
  RefreshStatusToolTip(app, true);
  SetStatusTitle(app, title);
  RefreshStatusAttention(app);
  SetStatusMenuItemText(app, kMenuUpdatedLine,
                        LookupText(app.strings, "45") + FormatLocalTime("%hh:%ii:%ss"));

  if (app.platform.WindowExists(kSettingsWindow)) {
    if (app.platform.IsWindowVisible(kSettingsWindow)) {
      s.SettingsWindowShown = true;
      RefreshIconsForAppearance(app);
    } else if (s.SettingsWindowShown) {
      RefreshIconsForAppearance(app);
    }
    app.platform.SetControlText(kStatusSummaryText, ComposeStatusSummary(app));
  }
}

std::string ComposeStatusTitle(App& app, const ScriptEntry& script, const std::string& output) {
  const AppState& s = app.state;
  std::string body;
  if (s.LastTimedOut != 0) {
    body = script.ShowErrBadge != 0 ? LookupText(app.strings, "140") + output : output;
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

void RunNextScript(App& app) {
  int64_t active;
  {
    std::lock_guard lock(app.state.StateLock);
    active = app.state.ActiveIndex;
  }
  SwitchScript(app, active + 1);
}

void RunPreviousScript(App& app) {
  int64_t active;
  {
    std::lock_guard lock(app.state.StateLock);
    active = app.state.ActiveIndex;
  }
  SwitchScript(app, active - 1);  // before the first this wraps to the last
}

void CopyLastOutput(App& app) {
  const AppState& s = app.state;
  const std::string& text = !s.LastOutput.empty() ? s.LastOutput : s.LastTitle;
  if (text.empty())
    return;
  app.platform.SetClipboardText(text);
  app.platform.Beep();
}

void TogglePause(App& app) {
  AppState& s = app.state;
  {
    std::lock_guard lock(s.StateLock);
    s.Paused = s.Paused == 0 ? 1 : 0;
  }
  if (!app.Pin)  // a pinned module's pause is its own; the file stays the tray's
    SaveSettings(app, s.SettingsPath);
  bool paused;
  {
    std::lock_guard lock(s.StateLock);
    paused = s.Paused != 0;
  }
  SetStatusMenuItemText(app, kMenuPauseResume, LookupText(app.strings, paused ? "42" : "43"));
  // The item shows the pause at a glance, not only the menu.
  SetStatusImage(app, SnapshotActiveScript(s, app.strings).SymbolName);
  RefreshStatusToolTip(app, false);
}

}  // namespace tiloma
