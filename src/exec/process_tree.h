#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "base/unique_fd.h"

namespace tiloma {

class ChildProcess;

// Stops everything a child started: SIGTERM to its process group and to its escaped
// descendants, up to kKillGraceMs for the child to end (the whole of it when the child had
// ended already and only its background jobs remain), then SIGKILL to the group, a bounded wait
// for the child's exit record, and the same TERM, bound, KILL for what escaped the group.
void KillProcessTree(ChildProcess& child);

// The live processes that a run's shell `shell` (its pid is the run's group id) started and
// that left its process group (setsid, setpgid), found in /proc: the descendants of the shell
// and of the group's members, and the orphans reparented to us (see BecomeChildSubreaper) that
// are not our own children, not in our process group and were started after the shell, with
// all their descendants. `shell_start` is the shell's start time in clock ticks
// since boot (ProcessStartTime).
std::vector<pid_t> FindEscapedDescendants(pid_t shell, uint64_t shell_start);

// Start time of a process (a zombie included) in clock ticks since boot; none when it is gone.
std::optional<uint64_t> ProcessStartTime(pid_t pid);

// A process as /proc showed it: its pid and its start time, which tell it from a later
// process that takes the same pid.
struct ProcessRef {
  pid_t Pid = 0;
  uint64_t Start = 0;
};

// A pidfd of `pid` when it is still the live process that started at `start`; else invalid.
UniqueFd OpenProcessHandle(pid_t pid, uint64_t start);

// The live processes of a run: `roots` and everything below them, and the members of the
// run's process group `group` started since the shell (`group_start`), with theirs; the
// shell (pid `group`) itself left out.
std::vector<ProcessRef> FindRunProcesses(const std::vector<pid_t>& roots, pid_t group,
                                         uint64_t group_start);

// Live children of ours outside our process group that exec/ neither collects itself nor
// released: what runs left behind and we adopted (a click's program stays in our group).
std::vector<ProcessRef> FindAdoptedFromRuns();

inline constexpr int kKillGraceMs = 100;
inline constexpr int kKillReapWaitMs = 2000;

}  // namespace tiloma
