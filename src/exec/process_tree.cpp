#include "exec/process_tree.h"

#include <signal.h>

#include "exec/child_process.h"

namespace tiloma {

void KillProcessTree(ChildProcess& child) {
  if (ChildProcessId(child) <= 0)
    return;
  // The group, not the pid: every command of the pipeline is a grandchild of the shell, and a
  // background job may outlive the shell itself.
  SignalChildGroup(child, SIGTERM);
  WaitChildReaped(child, kKillGraceMs);
  SignalChildGroup(child, SIGKILL);
  // A process in uninterruptible sleep may take longer; its reaper collects it later.
  WaitChildReaped(child, kKillReapWaitMs);
}

}  // namespace tiloma
