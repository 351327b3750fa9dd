#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/platform.h"

namespace tiloma {

struct App;

// Hands work to the event loop as a main-thread task, but never queues a second task while the
// one before has not run yet: a burst of requests costs one event. The mark clears as the loop
// starts the task, so a request during the run queues the next one.
class CoalescedPost {
 public:
  explicit CoalescedPost(Platform& platform)
      : platform_(platform), pending_(std::make_shared<std::atomic<bool>>(false)) {}

  // False when a task of this slot is still waiting in the queue.
  bool Post(std::function<bool(App&)> run);

 private:
  Platform& platform_;
  // Shared with the queued task, which may outlive this object until the queue is drained.
  std::shared_ptr<std::atomic<bool>> pending_;
};

}  // namespace tiloma
