#pragma once

#include <functional>

#include "platform/event.h"

namespace tiloma {

struct App;

// Handles one event; false when it was the quit command.
bool DispatchEvent(App& app, Event event);

// Waits for and dispatches events until the quit command (or until `stop_after` says so after
// an event), then shuts down.
void RunEventLoop(App& app, const std::function<bool()>& stop_after = {});

}  // namespace tiloma
