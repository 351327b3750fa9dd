#pragma once

namespace tiloma {

struct App;

// The ordered shutdown: timer, ShuttingDown, a bounded wait for the worker (120 x 25 ms),
// status item, a drain of the queue, images, windows.
void ShutDown(App& app);

}  // namespace tiloma
