#pragma once

namespace tiloma {

class ChildProcess;

// Stops everything a child started: SIGTERM to its process group, up to kKillGraceMs for the
// child to end (the whole of it when the child had ended already and only its background jobs
// remain), then SIGKILL to the group, then a bounded wait for the child's exit record. A
// process that left the group on purpose (setsid) is not reached.
void KillProcessTree(ChildProcess& child);

inline constexpr int kKillGraceMs = 100;
inline constexpr int kKillReapWaitMs = 2000;

}  // namespace tiloma
