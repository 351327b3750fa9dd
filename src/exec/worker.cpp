#include "exec/worker.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "context/app_context.h"
#include "exec/child_process.h"
#include "exec/output_normaliser.h"
#include "exec/plugin_output.h"
#include "exec/run_leftovers.h"
#include "exec/script_environment.h"
#include "exec/shell_command.h"
#include "exec/supervision.h"

namespace tiloma {
namespace {

// More can never be shown or usefully copied; the rest of the stream is drained unread.
constexpr size_t kMaxCollectedOutputBytes = 64 * 1024;
// A plugin's menu may carry images; this still bounds what one run can cost.
constexpr size_t kMaxCollectedPluginBytes = 1024 * 1024;
constexpr std::string_view kLineSeparator = " | ";

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character.
void CutAtCharacter(std::string& text, size_t limit) {
  if (text.size() <= limit)
    return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  text.resize(end);
}

// The output lines joined by " | " (a plugin's by line feeds, for its parser), empty lines
// skipped, bounded.
class OutputCollector {
 public:
  explicit OutputCollector(bool plugin)
      : separator_(plugin ? std::string_view("\n") : kLineSeparator),
        limit_(plugin ? kMaxCollectedPluginBytes : kMaxCollectedOutputBytes) {}
  bool Add(std::string_view line) {
    if (line.empty())
      return true;
    if (!text_.empty())
      text_.append(separator_);
    text_.append(line);
    if (text_.size() >= limit_) {
      CutAtCharacter(text_, limit_);
      return false;
    }
    return true;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string_view separator_;
  size_t limit_;
  std::string text_;
};

bool ShuttingDown(AppContext& app) {
  std::lock_guard lock(app.state.StateLock);
  return app.state.ShuttingDown;
}

int64_t DeadlineMs(int64_t timeout_sec) {
  constexpr int64_t kMaxSec = std::numeric_limits<int64_t>::max() / 1000;
  return std::clamp<int64_t>(timeout_sec, 0, kMaxSec) * 1000;
}

struct Outcome {
  std::string Text;
  int64_t ExitCode = 0;
  int64_t ErrorFlag = 0;
  int64_t TimedOut = 0;
  bool FromOutput = false;  // Text is the collected standard output
};

Outcome RunScript(AppContext& app, const ScriptEntry& script, bool dark_mode, int64_t& t0) {
  std::string working_directory = ComposeWorkingDirectory(script.WorkDir);
  t0 = NowMs();
  std::optional<ShellInvocation> invocation =
      ComposeShellInvocation(script, std::move(working_directory));
  if (!invocation)
    return {LookupText(app.strings, "158"), 0, 0, 0};
  AddScriptEnvironment(*invocation, dark_mode);
  // What the script's last run left running goes before it starts again.
  const std::string leftover_key = ScriptLeftoverKey(script.Name, script.Command);
  EndRunLeftovers(leftover_key);
  std::unique_ptr<ChildProcess> child = StartChild(invocation->Program, invocation->Arguments,
                                                   invocation->WorkingDirectory, true, true);
  if (!child)
    return {LookupText(app.strings, "157"), -1, 1, 0};

  OutputCollector output(script.PluginOutput != 0);
  const ChildEnd end = SuperviseChild(
      *child, [&output](std::string_view line) { return output.Add(line); }, t0,
      DeadlineMs(script.TimeoutSec), [&app] { return ShuttingDown(app); }, NowMs);
  if (end == ChildEnd::kStopped) {
    return {LookupText(app.strings, "152") + std::to_string(script.TimeoutSec) + "s", -1, 1, 1};
  }
  TakeChildOutputLines(*child, [&output](std::string_view line) { return output.Add(line); });
  const int64_t exit_code = ChildExitCode(*child);
  const std::string error_line = ReadChildErrorLine(*child);
  KeepRunLeftovers(leftover_key, *child);
  CloseChild(child);

  const std::string& collected = output.Text();
  if (exit_code != 0) {
    if (!error_line.empty())
      return {error_line, exit_code, 1, 0};
    if (!collected.empty())
      return {collected, exit_code, 1, 0, true};
    return {LookupText(app.strings, "153") + std::to_string(exit_code), exit_code, 1, 0};
  }
  if (collected.empty() && !error_line.empty())
    return {error_line, 0, 0, 0};
  return {collected, 0, 0, 0, true};
}

}  // namespace

void RunWorker(AppContext& app, RunJob job) {
  const int64_t index = job.Index;
  const int64_t generation = job.Generation;
  const ScriptEntry script = std::move(job.Script);

  int64_t t0 = NowMs();
  Outcome outcome = RunScript(app, script, job.DarkMode, t0);
  const int64_t duration_ms = std::max<int64_t>(0, NowMs() - t0);

  std::shared_ptr<RunResult> result;
  try {
    PluginMenu plugin;
    std::string text;
    if (script.PluginOutput != 0 && outcome.FromOutput) {
      // Each title line is cleaned as a whole output would be; the first is the run's output.
      plugin = ParsePluginOutput(outcome.Text);
      for (std::string& line : plugin.TitleLines)
        line = NormaliseOutput(line, script.CleanOutput, script.EmptyText);
      text = plugin.TitleLines.empty() ? NormaliseOutput("", script.CleanOutput, script.EmptyText)
                                       : plugin.TitleLines.front();
      if (outcome.ErrorFlag != 0)
        plugin.Items.clear();  // a failed run shows its badge and no menu
    } else {
      text = NormaliseOutput(outcome.Text, script.CleanOutput, script.EmptyText);
    }
    result = std::make_shared<RunResult>();
    *result = RunResult{index,
                        generation,
                        std::move(text),
                        outcome.ExitCode,
                        outcome.ErrorFlag,
                        outcome.TimedOut,
                        duration_ms,
                        script.PluginOutput != 0,
                        std::move(plugin)};
  } catch (const std::bad_alloc&) {
    // Nothing is posted; the worker still clears its flags below.
  }
  std::lock_guard lock(app.state.StateLock);
  if (!app.state.ShuttingDown && result)
    app.platform.PostEvent(Event::Custom(EventKind::kRunResult, std::move(result)));
  app.state.WorkerRunning = false;
  app.state.WorkerThread = kNoThread;
}

}  // namespace tiloma
