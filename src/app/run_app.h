#pragma once

#include <functional>

#include "base/unique_fd.h"
#include "platform/platform.h"

namespace tiloma {

struct App;

struct RunOptions {
  // Show the first title and end, without live reload, sleep watch or remote control.
  bool Once = false;
  // The instance socket from ClaimInstance, served by the loop when valid.
  UniqueFd Listener;
  // Called once the app exists, before its start-up (the terminal mode formats titles with it).
  std::function<void(App&)> OnAppReady;
  // With Once: called after the first accepted result, before the shutdown.
  std::function<void(App&)> OnFirstTitle;
};

// The whole life of one app on `platform`: signals, remote control, sleep watch, start-up,
// live reload, the event loop and the shutdown. Returns the exit status.
int RunApp(Platform& platform, RunOptions options);

}  // namespace tiloma
