#include "base/wake_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tiloma {

WakePipe::WakePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  read_end_.Reset(ends[0]);
  write_end_.Reset(ends[1]);
}

void WakePipe::Notify() {
  char byte = 1;
  ssize_t ignored = write(write_end_.Get(), &byte, 1);  // a full pipe already wakes the reader
  (void)ignored;
}

void WakePipe::Drain() {
  char buffer[64];
  while (read(read_end_.Get(), buffer, sizeof(buffer)) > 0) {
  }
}

WakePipe::Wait WakePipe::WaitReadable(int fd, int timeout_ms) const {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {read_end_.Get(), POLLIN, 0}};
    int ready = poll(fds, 2, timeout_ms);
    if (ready < 0) {
      if (errno != EINTR)
        return Wait::kStopped;
      if (timeout_ms >= 0)
        return Wait::kTimedOut;
      continue;
    }
    if (fds[1].revents != 0)
      return Wait::kStopped;
    if (fds[0].revents != 0)
      return Wait::kReadable;
    if (timeout_ms >= 0)
      return Wait::kTimedOut;
  }
}

}  // namespace tiloma
