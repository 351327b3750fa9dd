#pragma once

#include <cstdint>
#include <functional>

#include "exec/utf8_line_decoder.h"

namespace tiloma {

class ChildProcess;

enum class ChildEnd { kEnded, kStopped };

// Watches a started child, handing its output lines to `collect`, until it ends (kEnded), or
// `stop_requested` says so or more than `deadline_ms` have passed since `t0` on `now_ms`; then
// its process tree is stopped (kStopped). A deadline found passed counts only when the child is
// still running at that moment: the program may have been stopped itself (SIGSTOP, a suspend)
// while the child finished in time.
ChildEnd SuperviseChild(ChildProcess& child, const Utf8LineDecoder::LineSink& collect, int64_t t0,
                        int64_t deadline_ms, const std::function<bool()>& stop_requested,
                        const std::function<int64_t()>& now_ms);

// At a deadline found passed: what the child wrote up to its end is taken first (asked afresh:
// the last look may be from before a stop of the program itself); a child that has ended by
// then ended in time (kEnded), one still running is stopped with its tree (kStopped).
ChildEnd EndAtDeadline(ChildProcess& child, const Utf8LineDecoder::LineSink& collect);

inline constexpr int64_t kPollSliceMs = 15;

}  // namespace tiloma
