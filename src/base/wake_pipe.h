#pragma once

#include "base/unique_fd.h"

namespace tiloma {

// Wakes a thread that waits in poll() on ReadFd(): Notify() may be called from any thread.
// The poll loop wakes for posts from other threads through one. An eventfd: a wake costs a
// counter, not a pipe buffer.
class WakePipe {
 public:
  WakePipe();
  bool Valid() const { return fd_.Valid(); }
  int ReadFd() const { return fd_.Get(); }
  void Notify();
  // Takes every Notify() so far, so the next poll waits for the next one.
  void Drain();

 private:
  UniqueFd fd_;
};

}  // namespace tiloma
