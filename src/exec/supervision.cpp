#include "exec/supervision.h"

#include <algorithm>

#include "exec/child_process.h"
#include "exec/process_tree.h"

namespace tiloma {

ChildEnd EndAtDeadline(ChildProcess& child, const Utf8LineDecoder::LineSink& collect) {
  WaitChildActivity(child, 0);
  TakeChildOutputLines(child, collect);
  DrainChildError(child);
  if (ChildReaped(child) && !ChildRunning(child))
    return ChildEnd::kEnded;
  KillProcessTree(child);
  return ChildEnd::kStopped;
}

ChildEnd SuperviseChild(ChildProcess& child, const Utf8LineDecoder::LineSink& collect, int64_t t0,
                        int64_t deadline_ms, const std::function<bool()>& stop_requested,
                        const std::function<int64_t()>& now_ms) {
  if (!ChildRunning(child))
    return ChildEnd::kEnded;
  while (true) {
    if (stop_requested()) {
      KillProcessTree(child);
      return ChildEnd::kStopped;
    }
    const int64_t elapsed = now_ms() - t0;
    if (elapsed > deadline_ms)
      return EndAtDeadline(child, collect);
    WaitChildActivity(
        child, static_cast<int>(std::clamp<int64_t>(deadline_ms - elapsed + 1, 0, kPollSliceMs)));
    // Read after the poll, not before: a stream it found empty is not read at all.
    TakeChildOutputLines(child, collect);
    DrainChildError(child);  // a full error pipe would block the child
    if (!ChildRunning(child))
      return ChildEnd::kEnded;
  }
}

}  // namespace tiloma
