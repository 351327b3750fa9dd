#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

#include "base/unique_fd.h"
#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// Makes this process the reaper of its descendants: a process that a script detaches (setsid,
// a double fork) is reparented to us instead of to init, so a stopped run can still find it.
// False when the kernel refused; runs then work as before, and what escapes is no longer ours
// to stop.
bool BecomeChildSubreaper();
bool IsChildSubreaper();

// The children that exec/ collects itself (a run's shell until its handle collects it, the
// clipboard program). The orphan reaper leaves them alone.
//
// Runs `spawn`, which returns the new child's pid or 0 when nothing started, under the
// registry's lock and registers that pid: the orphan reaper cannot take a child of ours between
// its start and its registration.
pid_t StartOwnChild(const std::function<pid_t()>& spawn);
// The same for a child that nobody waits for (a click's program, a handle closed while its
// child still runs): the orphan reaper collects it as soon as it ends, and it never counts as
// something a run left behind.
pid_t StartReleasedChild(const std::function<pid_t()>& spawn);
// Called once the owner has collected the child.
void ForgetOwnChild(pid_t pid);
// An owned child whose owner lets go of it while it still runs: collected when it ends.
void ReleaseOwnChild(pid_t pid);
// True for owned and released children alike: neither is a run's leftover.
bool IsOwnChild(pid_t pid);

// The children of ours that are neither owned nor released: what we adopted (or one that
// ended and waits for collection). Reads the main thread's children list only, not /proc.
std::vector<pid_t> ChildrenOfUnknownOrigin();

// Collects, without waiting, every child that has ended and is nobody else's: never an owned
// one; at once a released one and one outside our own process group (a run leads a group of
// its own, so what it leaves behind never is in ours); one of our group after a short grace,
// as it may be the toolkit's, which collects its own helpers. The milliseconds until such a
// zombie's grace ends, or -1 when none waits.
int CollectEndedChildren();

// Collects children as they end, on the main loop: a SIGCHLD handler (and every release or
// collection by an owner) counts up an eventfd that the loop watches, and a timer brings back a
// zombie of our group when its grace ends. No thread of its own. One is active per process;
// a second one made while it lives does nothing.
class OrphanReaper {
 public:
  explicit OrphanReaper(Platform& platform);
  ~OrphanReaper();
  OrphanReaper(const OrphanReaper&) = delete;
  OrphanReaper& operator=(const OrphanReaper&) = delete;

  bool Active() const { return active_; }

 private:
  void Collect();

  bool active_ = false;
  Platform* platform_ = nullptr;
  int wake_read_ = -1;  // the process's wake counter (an eventfd), never closed
  UniqueFd grace_timer_;
  FdWatch wake_watch_;
  FdWatch grace_watch_;
};

}  // namespace tiloma
