#pragma once

#include "base/unique_fd.h"

namespace tiloma {

// Wakes a thread that waits in poll() on ReadFd(): Notify() may be called from any thread.
// The poll loop wakes for posts through one; a run's supervision stops through another.
class WakePipe {
 public:
  enum class Wait { kReadable, kTimedOut, kStopped };

  WakePipe();
  bool Valid() const { return read_end_.Valid(); }
  int ReadFd() const { return read_end_.Get(); }
  void Notify();
  // Empties the pipe, so the next poll waits for the next Notify().
  void Drain();
  // Waits until `fd` is readable (or hung up), `timeout_ms` passes (-1: never) or Notify() was
  // called; a failed poll counts as stopped. A signal ends a timed wait early, as a time-out.
  Wait WaitReadable(int fd, int timeout_ms = -1) const;

 private:
  UniqueFd read_end_;
  UniqueFd write_end_;
};

}  // namespace tiloma
