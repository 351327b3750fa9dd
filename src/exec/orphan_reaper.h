#pragma once

#include <sys/types.h>

#include <functional>

namespace tiloma {

// Makes this process the reaper of its descendants: a process that a script detaches (setsid,
// a double fork) is reparented to us instead of to init, so a stopped run can still find it.
// Such orphans are collected when they end by a thread that runs only while we have children
// other than our own runs. False when the kernel refused; runs then work as before, and what
// escapes is no longer ours to stop.
bool BecomeChildSubreaper();

// The children that exec/ collects itself (a run's shell until its handle collects it, a child
// whose reaper thread waits for it). The orphan reaper leaves them alone.
//
// Runs `spawn`, which returns the new child's pid or 0 when nothing started, under the
// registry's lock and registers that pid: the orphan reaper cannot take a child of ours between
// its start and its registration.
pid_t StartOwnChild(const std::function<pid_t()>& spawn);
// Called once the child has been collected.
void ForgetOwnChild(pid_t pid);
bool IsOwnChild(pid_t pid);

}  // namespace tiloma
