/*
 * Queues a task unless an earlier one is still waiting to run.
 */
#include "integration/coalesced_post.h"

#include "core/main_thread_task.h"

namespace tiloma {

bool CoalescedPost::Post(std::function<bool(App&)> run) {
  if (pending_->exchange(true))
    return false;
  platform_.PostEvent(MainThreadTaskEvent([pending = pending_, run = std::move(run)](App& app) {
    // Cleared first, so a Post during run queues anew.
    pending->store(false);
    return run(app);
  }));
  return true;
}

}  // namespace tiloma
