#include "base/wake_pipe.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace tiloma {

WakePipe::WakePipe() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakePipe::Notify() {
  const uint64_t one = 1;
  // Fails only when the counter is full, and a full counter already wakes the reader.
  ssize_t ignored = write(fd_.Get(), &one, sizeof(one));
  (void)ignored;
}

void WakePipe::Drain() {
  uint64_t count;
  ssize_t ignored = read(fd_.Get(), &count, sizeof(count));  // one read resets the counter
  (void)ignored;
}

}  // namespace tiloma
