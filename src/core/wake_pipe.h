#pragma once

#include "core/unique_fd.h"

namespace tiloma {

// Wakes a thread that waits in poll() on ReadFd(): Notify() may be called from any thread.
// The threads that read sockets, pipes and inotify stop through one of these.
class WakePipe {
 public:
  WakePipe();
  bool Valid() const { return read_end_.Valid(); }
  int ReadFd() const { return read_end_.Get(); }
  void Notify();

 private:
  UniqueFd read_end_;
  UniqueFd write_end_;
};

}  // namespace tiloma
