#include "app/stream_cycle.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>

#include "app/app.h"
#include "app/refresh_cycle.h"
#include "exec/blocklet_output.h"
#include "exec/output_normaliser.h"
#include "exec/plugin_output.h"
#include "exec/script_environment.h"
#include "exec/shell_command.h"
#include "menubar/status_item.h"
#include "menubar/symbol_images.h"
#include "settings/plugin_script.h"

namespace tiloma {
namespace {

// Updates of a title at most this often (25 a second); lines that come faster coalesce.
constexpr int64_t kPaceMs = 40;
// A plugin's block without "~~~" after it is shown once its lines stop coming for this long.
constexpr int64_t kSettleMs = 80;
// A stream that ends sooner after its start than this ended "at once": its next wait doubles.
constexpr int64_t kQuickEndMs = 10 * 1000;
constexpr int64_t kLongestBackoffSec = 60;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Paused(App& app) {
  std::lock_guard lock(app.state.StateLock);
  return app.state.Paused != 0;
}

bool ShuttingDown(App& app) {
  std::lock_guard lock(app.state.StateLock);
  return app.state.ShuttingDown;
}

// What a stream's output depends on; the rest only changes how a line is shown. Its timeout
// does not apply.
bool SameStreamInputs(const ScriptEntry& a, const ScriptEntry& b) {
  return a.Command == b.Command && a.WorkDir == b.WorkDir && a.ExtraPath == b.ExtraPath &&
         a.CleanOutput == b.CleanOutput && a.EmptyText == b.EmptyText &&
         a.PluginOutput == b.PluginOutput && a.BlockletOutput == b.BlockletOutput;
}

// A line (a plugin's block) as a run's result of the stream's generation, cleaned as a run's
// output is, for PresentResult.
std::shared_ptr<RunResult> StreamResult(TrayItem& item, const std::string& text,
                                        int64_t exit_code) {
  const ItemStream& st = item.Stream;
  const ScriptEntry& script = st.Script;
  auto result = std::make_shared<RunResult>();
  result->Index = st.Index;
  result->Generation = st.Generation;
  result->ExitCode = exit_code;
  result->ErrorFlag = exit_code != 0 ? 1 : 0;
  result->IsPlugin = script.PluginOutput != 0;
  result->Item = item.Key;
  if (script.PluginOutput != 0) {
    result->Plugin = ParsePluginOutput(text);
    if (exit_code != 0)
      result->Plugin.Items.clear();  // a failed run shows its badge and no menu
    FillEmptyTitleLines(result->Plugin, script.CleanOutput, script.EmptyText);
    result->Output = result->Plugin.TitleLines.empty()
                         ? NormaliseOutput("", script.CleanOutput, script.EmptyText)
                         : result->Plugin.TitleLines.front();
  } else {
    result->Output = NormaliseOutput(text, script.CleanOutput, script.EmptyText);
  }
  return result;
}

void Show(App& app, TrayItem& item, const std::string& text, int64_t exit_code = 0) {
  // A reorder moves the script without restarting anything: the line is its new index's.
  int64_t index;
  if (SameStreamInputs(ItemScript(app, item, &index), item.Stream.Script))
    item.Stream.Index = index;
  std::shared_ptr<RunResult> result;
  try {
    result = StreamResult(item, text, exit_code);
  } catch (const std::bad_alloc&) {
    return;  // this line is not shown; the next one may be
  }
  item.Stream.LastShownMs = NowMs();
  if (exit_code == 0)
    item.Stream.LastText = text;
  // Through the queue as a worker's result comes: the loop sees it (--once stops after the
  // first), and what presenting it may start happens outside the watch that read it.
  app.platform.PostEvent(Event::Custom(EventKind::kRunResult, std::move(result)));
}

void ResetWatches(ItemStream& st) {
  st.OutputWatch.Reset();
  st.ExitWatch.Reset();
  st.PaceTimer.Reset();
}

void OnOutput(App& app, TrayItem& item);
void CheckEnd(App& app, TrayItem& item);

void WatchOutput(App& app, TrayItem& item) {
  ItemStream& st = item.Stream;
  if (st.Run && !st.Run->OutputEnded() && !st.OutputWatch.Active())
    st.OutputWatch =
        FdWatch(app.platform, st.Run->OutputFd(), [&app, &item] { OnOutput(app, item); });
}

void ArmPace(App& app, ItemStream& st) {
  if (!st.PaceTimer.Active())
    st.PaceTimer = Timer(app.platform, kPaceMs);
}

// Shows what waits, or, with nothing waiting, ends the pacing and reads as output comes.
void ShowWaiting(App& app, TrayItem& item) {
  ItemStream& st = item.Stream;
  if (!st.Run)
    return;
  if (std::optional<std::string> newest = st.Run->TakeNewest()) {
    st.BlockSettling = false;
    Show(app, item, *newest);
    if (st.Run->HasNewest()) {  // the first line came with others: the newest next tick
      st.OutputWatch.Reset();
      ArmPace(app, st);
    }
    return;
  }
  if (st.BlockSettling && NowMs() - st.LastDataMs >= kSettleMs) {
    st.BlockSettling = false;
    Show(app, item, st.Run->UnfinishedBlock());
  }
  if (!st.BlockSettling) {
    st.PaceTimer.Reset();
    WatchOutput(app, item);
  }
}

// A plugin's lines without "~~~" after them yet: shown once they stop coming for a moment.
void NoteUnfinishedBlock(App& app, ItemStream& st) {
  if (!st.Run || !st.Run->HasUnfinishedBlock())
    return;
  if (!st.BlockSettling || st.Run->UnfinishedBytes() != st.SettlingBytes) {
    st.SettlingBytes = st.Run->UnfinishedBytes();
    st.LastDataMs = NowMs();
  }
  st.BlockSettling = true;
  ArmPace(app, st);
}

void OnOutput(App& app, TrayItem& item) {
  ItemStream& st = item.Stream;
  if (!st.Run)
    return;
  const bool came = st.Run->ReadOutput();
  if (st.Run->OutputEnded()) {
    st.OutputWatch.Reset();
    CheckEnd(app, item);
    return;
  }
  if (came) {
    if (!st.PaceTimer.Active() && NowMs() - st.LastShownMs >= kPaceMs) {
      ShowWaiting(app, item);
    } else {
      // Faster than the pace: the output waits in its pipe until the tick reads it, so a
      // flood costs a read a tick and the script waits on the pipe meanwhile.
      st.OutputWatch.Reset();
      ArmPace(app, st);
    }
  }
  NoteUnfinishedBlock(app, st);
}

void Launch(App& app, TrayItem& item, const ScriptEntry& script, int64_t index);

// The stream has ended (its output and its shell): its last line, its exit as the badge, and
// its next start after the interval, doubled while it keeps ending at once.
void Ended(App& app, TrayItem& item) {
  ItemStream& st = item.Stream;
  const int exit_code = st.Run->ExitCode();
  std::optional<std::string> last = st.Run->TakeNewest();
  ResetWatches(st);
  st.Run.reset();
  if (last)
    Show(app, item, *last);
  if (exit_code != 0) {
    const std::string text = st.LastText.empty()
                                 ? LookupText(app.strings, "153") + std::to_string(exit_code)
                                 : st.LastText;
    Show(app, item, text, exit_code);
  }
  const int64_t interval = std::max<int64_t>(1, st.Script.IntervalSec);
  const bool quick = NowMs() - st.StartedMs < kQuickEndMs;
  if (quick && st.BackoffSec > 0)
    st.BackoffSec = std::min(st.BackoffSec * 2, std::max(kLongestBackoffSec, interval));
  else
    st.BackoffSec = interval;
  st.RestartTimer = Timer(app.platform, st.BackoffSec * 1000);
}

void CheckEnd(App& app, TrayItem& item) {
  ItemStream& st = item.Stream;
  if (!st.Run || !st.Run->OutputEnded())
    return;
  if (st.Run->Exited() || st.Run->ExitFd() < 0) {
    Ended(app, item);  // without a pidfd the end of the output is the end
    return;
  }
  if (!st.ExitWatch.Active())
    st.ExitWatch = FdWatch(app.platform, st.Run->ExitFd(), [&app, &item] {
      item.Stream.ExitWatch.Reset();  // stays readable: once is enough
      CheckEnd(app, item);
    });
}

// The item's stream is now `script`'s: results of what ran before are stale, and no interval
// timer polls it (the stream says when there is news).
void TakeItemFor(App& app, TrayItem& item, const ScriptEntry& script, int64_t index) {
  ItemStream& st = item.Stream;
  item.RefreshTimer.Reset();
  {
    std::lock_guard lock(app.state.StateLock);
    st.Generation = ++item.Run.Generation;
  }
  item.RunStartedWith = script;
  st.Script = script;
  st.Index = index;
}

void Launch(App& app, TrayItem& item, const ScriptEntry& script, int64_t index) {
  ItemStream& st = item.Stream;
  st.RestartTimer.Reset();
  TakeItemFor(app, item, script, index);
  st.StartedMs = NowMs();
  st.LastShownMs = 0;
  st.BlockSettling = false;
  if (!std::exchange(st.Relaunch, false)) {
    st.LastText.clear();
    // A new item shows it already; an item that showed another script shows it again.
    if (!item.Shown.LastTitle.empty())
      SetStatusTitle(item.View, LookupText(app.strings, "10"));
  }
  // A blocklet's clicks come on its input.
  std::optional<ShellInvocation> invocation =
      ComposeScriptInvocation(script, IsDarkAppearance(app), 0);
  if (!invocation) {
    Show(app, item, LookupText(app.strings, "158"));  // nothing to start, and no failure
    return;
  }
  st.Run = StreamRun::Start(*invocation, script.PluginOutput != 0);
  if (!st.Run) {
    st.LastText = LookupText(app.strings, "157");
    st.Run.reset();
    Show(app, item, st.LastText, 1);
    st.BackoffSec = std::max<int64_t>(1, script.IntervalSec);
    st.RestartTimer = Timer(app.platform, st.BackoffSec * 1000);
    return;
  }
  WatchOutput(app, item);
  CheckEnd(app, item);  // a shell that could not run the program has ended already
}

// A new stream starts on the first tick of its restart timer, from the loop, as a restart
// does: whatever decided it (a switch, an edit, a resume) has shown all it shows by then, and
// the stopped stream's queued lines are stale already.
void StartOnTick(App& app, TrayItem& item, const ScriptEntry& script, int64_t index) {
  ItemStream& st = item.Stream;
  TakeItemFor(app, item, script, index);
  st.FirstStart = true;
  st.RestartTimer = Timer(app.platform, 1);
}

}  // namespace

bool IsStreamingScript(const ScriptEntry& script) {
  if (script.Streaming != 0)
    return true;
  if (script.PluginOutput == 0)
    return false;
  std::optional<std::string> path = PluginPathOfCommand(script.Command);
  return path && PluginFileIsStreamable(*path);
}

bool StartStreamRun(App& app, TrayItem& item, const ScriptEntry& script, int64_t index) {
  ItemStream& st = item.Stream;
  if (!IsStreamingScript(script)) {
    StopStream(item);
    return false;
  }
  if (Paused(app) || ShuttingDown(app)) {
    StopStream(item);
    item.RefreshTimer.Reset();
    return true;
  }
  if ((st.Run || st.RestartTimer.Active()) && SameStreamInputs(st.Script, script)) {
    // The same stream: it keeps running (a reload that changed nothing, a wake from sleep, a
    // reorder, a switch to a script that runs the same way).
    st.Script = script;
    st.Index = index;
    item.RunStartedWith = script;
    return true;
  }
  StopStream(item);
  StartOnTick(app, item, script, index);
  return true;
}

void StopStream(TrayItem& item) {
  ItemStream& st = item.Stream;
  ResetWatches(st);
  st.RestartTimer.Reset();
  st.Run.reset();  // the whole process tree
  st.Index = -1;
  st.BackoffSec = 0;
  st.Relaunch = false;
  st.FirstStart = false;
  st.BlockSettling = false;
}

void TimeOutSilentStream(App& app, TrayItem& item) {
  if (!item.Stream.Run)
    return;
  std::shared_ptr<RunResult> result = StreamResult(item, "", 0);
  result->Output =
      LookupText(app.strings, "152") + std::to_string(item.Stream.Script.TimeoutSec) + "s";
  result->ExitCode = -1;
  result->ErrorFlag = 1;
  result->TimedOut = 1;
  result->Plugin = PluginMenu{};
  StopStream(item);
  app.platform.PostEvent(Event::Custom(EventKind::kRunResult, std::move(result)));
}

void StopStreams(App& app) {
  for (const auto& item : app.Items)
    StopStream(*item);
}

void ApplyPauseToStreams(App& app, bool paused) {
  for (const auto& item : app.Items) {
    if (paused)
      StopStream(*item);
    else if (IsStreamingScript(ItemScript(app, *item)))
      StartRun(app, *item);
  }
}

bool ClickStream(App& app, TrayItem& item, int button) {
  int64_t index;
  const ScriptEntry script = ItemScript(app, item, &index);
  if (!IsStreamingScript(script))
    return false;
  ItemStream& st = item.Stream;
  const bool same = SameStreamInputs(st.Script, script);
  if (same && st.Run && !st.Run->Ended()) {
    st.Run->WriteInputLine(std::to_string(button));  // a full pipe drops the click
    return true;
  }
  if (same && st.RestartTimer.Active()) {
    st.RestartTimer.Reset();
    st.Relaunch = !std::exchange(st.FirstStart, false);
    Launch(app, item, script, index);  // at once
    return true;
  }
  StartRun(app, item);
  return true;
}

bool StreamTick(App& app, TrayItem& item, const Event& tick) {
  ItemStream& st = item.Stream;
  if (st.PaceTimer.Owns(tick)) {
    if (st.Run) {
      st.Run->ReadOutput();
      if (st.Run->OutputEnded()) {
        CheckEnd(app, item);
        return true;
      }
      if (st.BlockSettling)
        NoteUnfinishedBlock(app, st);  // a block that still grows waits on
    }
    ShowWaiting(app, item);
    return true;
  }
  if (st.RestartTimer.Owns(tick)) {
    st.RestartTimer.Reset();
    int64_t index;
    const ScriptEntry script = ItemScript(app, item, &index);
    if (Paused(app) || ShuttingDown(app) || !IsStreamingScript(script)) {
      StartRun(app, item);
      return true;
    }
    st.Relaunch = !std::exchange(st.FirstStart, false);
    Launch(app, item, script, index);
    return true;
  }
  return false;
}

}  // namespace tiloma
