#include "app/run_worker.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "app/app.h"
#include "exec/blocklet_output.h"
#include "exec/output_normaliser.h"
#include "exec/plugin_output.h"
#include "exec/run_leftovers.h"
#include "exec/script_environment.h"
#include "exec/shell_command.h"
#include "exec/worker.h"

namespace tiloma {
namespace {

// The run's text as the title shows it before cleaning: the output, or the words for how the
// run ended. Worded once the run is over, so the run itself needs no words.
std::string OutcomeText(App& app, const ScriptEntry& script,
                        const std::optional<WorkerResult>& ran) {
  const RunWords& words = app.Words.Run;
  if (!ran)
    return words.NotRun;
  const WorkerResult& run = *ran;
  switch (run.End) {
    case WorkerEnd::kNotStarted:
      return words.NotStarted;
    case WorkerEnd::kTimedOut:
      return words.TimedOut + std::to_string(script.TimeoutSec) + "s";
    case WorkerEnd::kFinished:
      break;
  }
  if (run.ExitCode != 0 && run.ErrorFlag != 0 && run.Output.empty())
    return words.ExitCode + std::to_string(run.ExitCode);
  return run.Output;
}

}  // namespace

void RunWorker(App& app, TrayItem& item, RunJob job) {
  job.Item = item.Key;
  app.RunsInFlight.fetch_add(1);  // as StartRun counts the run it starts
  RunWorker(app, item.RunShared, std::move(job));
}

std::optional<WorkerJob> ComposeWorkerJob(const ScriptEntry& script, bool dark_mode, int button) {
  std::optional<ShellInvocation> invocation = ComposeScriptInvocation(script, dark_mode, button);
  if (!invocation)
    return std::nullopt;
  return WorkerJob{std::move(*invocation), script.TimeoutSec, script.PluginOutput != 0,
                   IsBlockletScript(script), ScriptLeftoverKey(script.Name, script.Command)};
}

std::shared_ptr<RunResult> MakeRunResult(App& app, const ScriptEntry& script, const RunJob& job,
                                         const std::optional<WorkerResult>& ran) {
  const WorkerResult run = ran.value_or(WorkerResult{});
  try {
    const std::string outcome = OutcomeText(app, script, ran);
    const int64_t timed_out = run.End == WorkerEnd::kTimedOut ? 1 : 0;
    PluginMenu plugin;
    std::string text;
    BlockFace face;
    if (IsBlockletScript(script) && run.FromOutput) {
      const BlockletOutput lines = ParseBlockletOutput(outcome);
      text = NormaliseOutput(lines.FullText, script.CleanOutput, script.EmptyText);
      face = BlockletFace(script, lines, run.ExitCode, run.ErrorFlag);
    } else if (script.PluginOutput != 0 && run.FromOutput) {
      plugin = ParsePluginOutput(outcome);
      // The parser has read the escapes; blanks stay as printed (plugins align columns with
      // them), and only an empty title line takes the empty text. The first is the output.
      FillEmptyTitleLines(plugin, script.CleanOutput, script.EmptyText);
      text = plugin.TitleLines.empty() ? NormaliseOutput("", script.CleanOutput, script.EmptyText)
                                       : plugin.TitleLines.front();
      if (run.ErrorFlag != 0)
        plugin.Items.clear();  // a failed run shows its badge and no menu
      else
        face.Color = plugin.TitleColor;
    } else {
      text = NormaliseOutput(outcome, script.CleanOutput, script.EmptyText);
    }
    auto result = std::make_shared<RunResult>();
    *result =
        RunResult{job.Index,         job.Generation, std::move(text), run.ExitCode,
                  run.ErrorFlag,     timed_out,      run.DurationMs,  script.PluginOutput != 0,
                  std::move(plugin), job.Item,       std::move(face)};
    return result;
  } catch (const std::bad_alloc&) {
    return nullptr;  // nothing is posted; the run's flags are cleared all the same
  }
}

void PostRunResult(App& app, RunRecord& run, std::shared_ptr<RunResult> result) {
  // The last of the runs in progress wakes the loop for all of them.
  const bool others_follow = app.RunsInFlight.fetch_sub(1) > 1;
  std::lock_guard lock(app.state.StateLock);
  if (!app.state.ShuttingDown && result) {
    Event event = Event::Custom(EventKind::kRunResult, std::move(result));
    if (others_follow)
      app.platform.PostEventSoon(std::move(event));
    else
      app.platform.PostEvent(std::move(event));
  }
  run.WorkerRunning = false;
  run.WorkerThread = kNoThread;
}

void RunWorker(App& app, std::shared_ptr<RunRecord> run_record, RunJob job) {
  const ScriptEntry script = std::move(job.Script);
  std::optional<WorkerResult> ran;
  if (std::optional<WorkerJob> work = ComposeWorkerJob(script, job.DarkMode, job.Button)) {
    ran = RunWorkerJob(*work, [&state = app.state] {
      std::lock_guard lock(state.StateLock);
      return state.ShuttingDown;
    });
  }
  PostRunResult(app, *run_record, MakeRunResult(app, script, job, ran));
}

}  // namespace tiloma
