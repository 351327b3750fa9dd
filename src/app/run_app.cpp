#include "app/run_app.h"

#include <memory>

#include "app/app.h"
#include "app/event_loop.h"
#include "app/startup.h"
#include "integration/live_reload.h"
#include "integration/remote_control.h"
#include "integration/sleep_watch.h"
#include "platform/termination_signals.h"

namespace tiloma {

int RunApp(Platform& platform, RunOptions options) {
  App app(platform);
  if (options.OnAppReady)
    options.OnAppReady(app);
  TerminationSignals signals(platform);
  std::unique_ptr<RemoteControl> remote;
  if (options.Listener.Valid())
    remote = std::make_unique<RemoteControl>(platform, app.state, std::move(options.Listener));
  StartUp(app);
  // After the first run has started: opening the system bus overlaps it.
  std::unique_ptr<SleepWatch> sleep_watch;
  std::unique_ptr<LiveReload> live_reload;
  if (!options.Once) {
    sleep_watch = std::make_unique<SleepWatch>(platform);
    app.OnLoopWake = [&sleep_watch] { sleep_watch->CheckClocks(); };
    live_reload = std::make_unique<LiveReload>(platform, app.state.SettingsPath);
  }
  if (options.Once) {
    // The title is printed the moment it is shown; the shutdown comes after.
    RunEventLoop(app, [&] {
      if (app.PresentedCount == 0)
        return false;
      if (options.OnFirstTitle)
        options.OnFirstTitle(app);
      return true;
    });
  } else {
    RunEventLoop(app);
  }
  app.OnLoopWake = nullptr;
  return 0;
}

}  // namespace tiloma
