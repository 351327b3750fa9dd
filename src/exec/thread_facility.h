#pragma once

#include <cstdint>
#include <functional>

#include "base/thread_handle.h"

namespace tiloma {

// Starts `body` on a detached thread, registered from before the body begins until it returns.
// kNoThread when the thread could not be created.
ThreadHandle StartThread(std::function<void()> body);

// True while the thread is registered (its body has not returned).
bool IsThreadAlive(ThreadHandle thread);

// True as soon as the thread has ended, false once `limit_ms` has passed first.
bool WaitThread(ThreadHandle thread, int64_t limit_ms);

}  // namespace tiloma
