#include "app/run_app.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/event_loop.h"
#include "app/plugin_folder_items.h"
#include "app/refresh_cycle.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "app/stream_cycle.h"
#include "app/tray_attachment.h"
#include "app/tray_item.h"
#include "base/start_up_pages.h"
#include "exec/orphan_reaper.h"
#include "instance/remote_control.h"
#include "platform/termination_signals.h"
#include "platform/timer.h"
#include "watch/live_reload.h"
#include "watch/sleep_watch.h"

namespace tiloma {

int RunApp(Platform& platform, RunOptions options) {
  // Before the app: its children (runs, clicks) are collected on this loop as they end.
  OrphanReaper reaper(platform);
  App app(platform);
  app.MainItem().Pin = options.Pin;
  app.OpenSettingsElsewhere = options.OpenSettingsElsewhere;
  app.PluginFolder.FlagFolder = options.PluginFolder;
  if (!options.Once)
    WatchPluginFolder(app);  // from the start-up's first scan on
  if (options.OnAppReady)
    options.OnAppReady(app);
  TerminationSignals signals(platform);
  std::unique_ptr<RemoteControl> remote;
  if (options.Listener.Valid()) {
    remote = std::make_unique<RemoteControl>(platform, app.state, std::move(options.Listener));
    if (IsPinnedModule(app))
      remote->RefuseSwitches("this bar module shows one script only (--script)");
    remote->TellWhatIsShown([&app](int64_t index) { return ItemsShowing(app, index) > 0; });
  }
  std::unique_ptr<TrayResultFeed> feed;
  if (remote && options.ServeAttach && !options.Once) {
    feed = std::make_unique<TrayResultFeed>(app);
    remote->ServeAttach(&feed->Server());
  }
  std::unique_ptr<TrayAttachment> attachment;
  if (options.AttachTo && !options.Once)
    attachment = std::make_unique<TrayAttachment>(app, std::move(*options.AttachTo));
  std::string error;
  if (!StartUp(app, &error)) {
    if (options.OnStartFailed)
      options.OnStartFailed(error);
    ShutDown(app);
    return 2;
  }
  std::unique_ptr<SleepWatch> sleep_watch;
  std::unique_ptr<LiveReload> live_reload;
  if (!options.Once) {
    sleep_watch = std::make_unique<SleepWatch>(platform);
    app.OnLoopWake = [&sleep_watch] { sleep_watch->CheckClocks(); };
    live_reload = std::make_unique<LiveReload>(platform, app.state.SettingsPath);
  }
  if (feed) {
    // After each event: an attachment whose script no item shows any more ends.
    app.OnLoopWake = [previous = std::move(app.OnLoopWake), &feed] {
      if (previous)
        previous();
      feed->DropUnshown();
    };
  }
  int status = 0;
  if (options.Once) {
    // A stream has no end to wait for: one silent for its script's timeout ends as a run
    // that timed out does, so --once always returns.
    const ScriptEntry first = ItemScript(app, app.MainItem());
    Timer silence;
    auto give_up = std::chrono::steady_clock::time_point::max();
    if (IsStreamingScript(first)) {
      const int64_t seconds = std::max<int64_t>(1, first.TimeoutSec);
      give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      silence = Timer(platform, seconds * 1000);
    }
    // The title is printed the moment it is shown; the shutdown comes after.
    RunEventLoop(app, [&] {
      if (app.PresentedCount == 0) {
        if (std::chrono::steady_clock::now() >= give_up) {
          give_up = std::chrono::steady_clock::time_point::max();
          silence.Reset();
          TimeOutSilentStream(app, app.MainItem());
        }
        return false;
      }
      if (options.OnFirstTitle)
        options.OnFirstTitle(app);
      return true;
    });
    // A script that failed still gives its title; the status tells a caller it failed.
    const ItemPresentation& shown = app.MainItem().Shown;
    if (app.PresentedCount > 0 && (shown.LastErrorFlag != 0 || shown.LastTimedOut != 0))
      status = 1;
  } else {
    // Once every item has shown its first result, what the start-up alone ran is over.
    bool released = !options.ReleaseStartUpPages;
    RunEventLoop(app, [&] {
      if (!released && app.PresentedCount >= static_cast<int64_t>(app.Items.size())) {
        released = true;
        ReleaseStartUpPages();
      }
      return false;
    });
  }
  app.OnLoopWake = nullptr;
  if (remote)
    remote->ServeAttach(nullptr);
  return status;
}

}  // namespace tiloma
