#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/event.h"

namespace tiloma {

// The queue every platform keeps its events in. Only coalescing posts merge (see Event); a
// tick is not queued while an identical tick is the last event waiting.
class EventQueue {
 public:
  // Called after every post, outside the queue's lock (the desktop wakes its main loop here).
  void SetWakeHook(std::function<void()> hook);

  void Post(Event event);
  // Queues without calling the wake hook: the owner sees to a later wake.
  void PostQuietly(Event event);
  // False when the tick collapsed into the identical tick already last in the queue.
  bool PostTick(int timer);
  void RemoveTicks(int timer);

  std::optional<Event> TryPop();
  size_t Size();

 private:
  void Wake();

  std::mutex mutex_;
  std::deque<Event> events_;
  std::function<void()> wake_hook_;
};

}  // namespace tiloma
