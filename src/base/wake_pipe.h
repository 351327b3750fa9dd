#pragma once

#include "base/unique_fd.h"

namespace tiloma {

// Wakes a thread that waits in poll() on ReadFd(): Notify() may be called from any thread.
// The poll loop wakes for posts from other threads through one.
class WakePipe {
 public:
  WakePipe();
  bool Valid() const { return read_end_.Valid(); }
  int ReadFd() const { return read_end_.Get(); }
  void Notify();
  // Empties the pipe, so the next poll waits for the next Notify().
  void Drain();

 private:
  UniqueFd read_end_;
  UniqueFd write_end_;
};

}  // namespace tiloma
