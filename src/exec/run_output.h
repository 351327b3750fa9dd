#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "exec/worker.h"

namespace tiloma {

class ChildProcess;

// A run's output lines joined by " | " (a plugin's by line feeds, for its parser), empty lines
// skipped, bounded. A blocklet's first lines are joined by line feeds, empty ones kept.
class OutputCollector {
 public:
  explicit OutputCollector(const WorkerJob& job);
  // False once nothing more is kept: the rest of the stream is drained unread.
  bool Add(std::string_view line);
  const std::string& Text() const { return text_; }

 private:
  std::string_view separator_;
  size_t limit_;
  size_t line_limit_;  // 0: every line
  size_t lines_ = 0;
  std::string text_;
};

// The run's clock: milliseconds that never go back.
int64_t RunClockMs();
// The job's timeout in milliseconds, clamped so that it fits.
int64_t RunDeadlineMs(int64_t timeout_sec);

// How a run whose child ended by itself went: takes the rest of its output, its exit code and
// its error line, keeps what it left running under the job's key, closes it and applies the
// outcome rules. DurationMs is left to the caller.
WorkerResult EndedRunResult(const WorkerJob& job, std::unique_ptr<ChildProcess>& child,
                            OutputCollector& output);

}  // namespace tiloma
