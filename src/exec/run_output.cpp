/*
 * Collects a run's output lines into one bounded string and, once its child has ended, turns the
 * exit code, that text and the error line into a WorkerResult. The job fixes the collector's
 * separator and limits at construction. EndedRunResult feeds the lines still unread into the
 * caller's collector, so text added earlier in the run stays in front of them.
 */
#include "exec/run_output.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include "exec/blocklet_output.h"
#include "exec/child_process.h"
#include "exec/run_leftovers.h"

namespace tiloma {
namespace {

// More can never be shown or usefully copied; the rest of the stream is drained unread.
constexpr size_t kMaxCollectedOutputBytes = 64 * 1024;
// A plugin's menu may carry images; this still bounds what one run can cost.
constexpr size_t kMaxCollectedPluginBytes = 1024 * 1024;
constexpr std::string_view kLineSeparator = " | ";

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character.
void CutAtCharacter(std::string& text, size_t limit) {
  if (text.size() <= limit)
    return;
  // Steps back over continuation bytes (10xxxxxx): "aé" is 3 bytes, so a limit of 2 lands inside
  // "é" and leaves "a".
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  text.resize(end);
}

}  // namespace

// Plugin wins when both flags are set: the larger byte limit and no line limit.
OutputCollector::OutputCollector(const WorkerJob& job)
    : separator_(job.Plugin || job.Blocklet ? std::string_view("\n") : kLineSeparator),
      limit_(job.Plugin ? kMaxCollectedPluginBytes : kMaxCollectedOutputBytes),
      line_limit_(job.Plugin || !job.Blocklet ? 0 : kBlockletLines) {}

bool OutputCollector::Add(std::string_view line) {
  if (line_limit_ != 0) {
    // Tests the count, not the text, so an empty first line still gets its separator: "" then "x"
    // gives "\nx".
    if (lines_ > 0)
      text_.append(separator_);
    text_.append(line);
    if (++lines_ == line_limit_ || text_.size() >= limit_) {
      CutAtCharacter(text_, limit_);
      return false;
    }
    return true;
  }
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

int64_t RunClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t RunDeadlineMs(int64_t timeout_sec) {
  // Keeps the multiplication below from overflowing; a negative timeout becomes 0.
  constexpr int64_t kMaxSec = std::numeric_limits<int64_t>::max() / 1000;
  return std::clamp<int64_t>(timeout_sec, 0, kMaxSec) * 1000;
}

WorkerResult EndedRunResult(const WorkerJob& job, std::unique_ptr<ChildProcess>& child,
                            OutputCollector& output) {
  TakeChildOutputLines(*child, [&output](std::string_view line) { return output.Add(line); });
  const int64_t exit_code = ChildExitCode(*child);
  const std::string error_line = ReadChildErrorLine(*child);
  if (!job.LeftoverKey.empty())
    KeepRunLeftovers(job.LeftoverKey, *child);
  CloseChild(child);

  const std::string& collected = output.Text();
  const bool blocklet = job.Blocklet && !job.Plugin;
  // Must precede the nonzero test, which would report this exit as a failure.
  if (blocklet && exit_code == kBlockletUrgentExit)
    return {WorkerEnd::kFinished, exit_code, collected, true, 0};
  if (exit_code != 0) {
    // A failed run prefers its error line to its output.
    if (!error_line.empty())
      return {WorkerEnd::kFinished, exit_code, error_line, false, 1};
    return {WorkerEnd::kFinished, exit_code, collected, !collected.empty(), 1};
  }
  if (collected.empty() && !error_line.empty())
    return {WorkerEnd::kFinished, 0, error_line, false, 0};
  return {WorkerEnd::kFinished, 0, collected, true, 0};
}

}  // namespace tiloma
