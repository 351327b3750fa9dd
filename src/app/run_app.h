#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/script_pin.h"
#include "base/unique_fd.h"
#include "instance/instance_socket.h"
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
  // A bar module that shows this one script (see App::Pin).
  std::optional<ScriptPin> Pin;
  // A bar module: where "Settings..." goes (see App::OpenSettingsElsewhere).
  std::function<void()> OpenSettingsElsewhere;
  // --plugin-folder: read this folder's plugins instead of the one the settings name.
  std::string PluginFolder;
  // The tray: bar modules may attach to its items over the socket (app/tray_attachment.h).
  bool ServeAttach = false;
  // A bar module: the tray it attaches to while the tray shows its script.
  std::optional<InstanceEndpoint> AttachTo;
  // A status line that runs for days: the pages its start-up read leave its memory once it is
  // up (base/start_up_pages.h).
  bool ReleaseStartUpPages = false;
  // Told why the app could not start (a pin that names no script); the status is then 2.
  std::function<void(std::string_view)> OnStartFailed;
};

// The whole life of one app on `platform`: signals, remote control, sleep watch, start-up,
// live reload, the event loop and the shutdown. Returns the exit status: 0; with Once, 1 when
// the run failed or timed out; 2 when it could not start.
int RunApp(Platform& platform, RunOptions options);

}  // namespace tiloma
