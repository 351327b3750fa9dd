#include "exec/process_tree.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include "exec/child_process.h"

namespace tiloma {

void KillProcessTree(ChildProcess& child) {
  if (ChildProcessId(child) <= 0)
    return;
  // The group, not the pid: every command of the pipeline is a grandchild of the shell, and a
  // background job may outlive the shell itself.
  const bool shell_had_ended = ChildReaped(child);
  SignalChildGroup(child, SIGTERM);
  if (shell_had_ended) {
    // Only its background jobs are left, and nothing tells when they have ended: they get the
    // whole grace period.
    std::this_thread::sleep_for(std::chrono::milliseconds(kKillGraceMs));
  } else {
    WaitChildReaped(child, kKillGraceMs);
  }
  SignalChildGroup(child, SIGKILL);
  // A process in uninterruptible sleep may take longer; its reaper collects it later.
  WaitChildReaped(child, kKillReapWaitMs);
}

}  // namespace tiloma
