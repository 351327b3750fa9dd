#include "base/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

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
  // A read that comes back short has emptied the pipe; no second read to learn so.
  while (read(read_end_.Get(), buffer, sizeof(buffer)) == static_cast<ssize_t>(sizeof(buffer))) {
  }
}

}  // namespace tiloma
