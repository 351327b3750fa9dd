/*
 * A mutex-guarded queue that takes events at the back and hands them out from the front; TryPop
 * returns at once when nothing waits. Post and PostTick change the queue under the lock and
 * release it before Wake, which takes the same non-recursive mutex.
 */
#include "platform/event_queue.h"

#include <algorithm>

namespace tiloma {

void EventQueue::SetWakeHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  wake_hook_ = std::move(hook);
}

void EventQueue::Post(Event event) {
  {
    std::lock_guard lock(mutex_);
    if (event.Coalesce) {
      bool keyed = event.Kind == EventKind::kMenuCommand || event.Kind == EventKind::kTimerTick;
      for (Event& waiting : events_) {
        if (!waiting.Coalesce || waiting.Kind != event.Kind)
          continue;
        // Commands and ticks merge only when all their numbers match: command 6 of item 1 and
        // command 6 of item 2 both stay queued.
        if (keyed && (waiting.Id != event.Id || waiting.Window != event.Window ||
                      waiting.Timer != event.Timer || waiting.Item != event.Item)) {
          continue;
        }
        // The waiting event keeps its place in the queue, and the merge sends no wake of its own.
        waiting.Id = event.Id;  // the latest wish wins
        waiting.Payload = std::move(event.Payload);
        return;
      }
    }
    events_.push_back(std::move(event));
  }
  Wake();
}

void EventQueue::PostQuietly(Event event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

bool EventQueue::PostTick(int timer) {
  {
    std::lock_guard lock(mutex_);
    if (!events_.empty()) {
      // Only the last event counts: with tick 3 and then a command waiting, another tick 3 is
      // queued.
      const Event& last = events_.back();
      if (last.Kind == EventKind::kTimerTick && last.Timer == timer) {
        return false;
      }
    }
    events_.push_back(Event::Tick(timer));
  }
  Wake();
  return true;
}

void EventQueue::RemoveTicks(int timer) {
  std::lock_guard lock(mutex_);
  std::erase_if(
      events_, [&](const Event& e) { return e.Kind == EventKind::kTimerTick && e.Timer == timer; });
}

std::optional<Event> EventQueue::TryPop() {
  std::lock_guard lock(mutex_);
  if (events_.empty())
    return std::nullopt;
  Event event = std::move(events_.front());
  events_.pop_front();
  return event;
}

size_t EventQueue::Size() {
  std::lock_guard lock(mutex_);
  return events_.size();
}

void EventQueue::Wake() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the hook runs without the lock and may itself use the queue.
    hook = wake_hook_;
  }
  if (hook)
    hook();
}

}  // namespace tiloma
