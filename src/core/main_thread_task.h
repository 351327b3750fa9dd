#pragma once

#include <functional>
#include <memory>

#include "platform/event.h"

namespace tiloma {

struct App;

// Work that another thread hands to the event loop: it runs on the main thread in its turn,
// after the events queued before it. Run returns false when it was the quit command.
struct MainThreadTask {
  std::function<bool(App&)> Run;
};

inline Event MainThreadTaskEvent(std::function<bool(App&)> run) {
  return Event::Custom(EventKind::kMainThreadTask,
                       std::make_shared<MainThreadTask>(MainThreadTask{std::move(run)}));
}

}  // namespace tiloma
