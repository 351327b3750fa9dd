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
  std::unique_ptr<SleepWatch> sleep_watch;
  if (!options.Once) {
    sleep_watch = std::make_unique<SleepWatch>(platform);
    app.OnLoopWake = [&sleep_watch] { sleep_watch->CheckClocks(); };
  }
  StartUp(app);
  std::unique_ptr<LiveReload> live_reload;
  if (!options.Once)
    live_reload = std::make_unique<LiveReload>(platform, app.state.SettingsPath);
  if (options.Once) {
    RunEventLoop(app, [&] { return app.PresentedCount > 0; });
    if (app.PresentedCount > 0 && options.OnFirstTitle)
      options.OnFirstTitle(app);
  } else {
    RunEventLoop(app);
  }
  app.OnLoopWake = nullptr;
  return 0;
}

}  // namespace tiloma
