#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "build_config.h"
#include "core/app.h"
#include "core/command_line.h"
#include "core/event_loop.h"
#include "core/startup.h"
#include "exec/orphan_reaper.h"
#include "integration/instance_socket.h"
#include "integration/json_status.h"
#include "integration/live_reload.h"
#include "integration/remote_control.h"
#include "integration/sleep_watch.h"
#include "platform/desktop_loader.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/terminal_input.h"
#include "platform/termination_signals.h"
#include "platform/user_environment.h"

namespace {

using namespace tiloma;

// Generous: the instance answers at once, but a loaded machine may be slow to schedule it.
constexpr int kAnswerTimeoutMs = 5000;
// A second start may meet an instance that holds the lock but is still binding its socket.
constexpr auto kHandOverRetryFor = std::chrono::seconds(2);
constexpr auto kHandOverRetryPause = std::chrono::milliseconds(20);

bool HasGraphicalSession() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value)
      return true;
  }
  return false;
}

void PrintLine(std::string line) {
  for (char& c : line) {
    if (c == '\n')
      c = ' ';  // one title, one line
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The terminal mode's standard output: the plain title, or a JSON object for a bar module.
struct TerminalOutput {
  bool Json = false;
  App* Owner = nullptr;
  HeadlessPlatform* Headless = nullptr;

  void Print(std::string_view title) const {
    if (!Json || !Owner || !Headless) {
      PrintLine(std::string(title));
      return;
    }
    PrintLine(FormatJsonStatus(CurrentJsonStatus(*Owner, title, Headless->Status().ToolTip)));
  }
};

int RunApp(Platform& platform, const CommandLine& options, bool read_commands, UniqueFd listener,
           TerminalOutput* output) {
  App app(platform);
  if (output)
    output->Owner = &app;
  TerminationSignals signals(platform);
  std::unique_ptr<RemoteControl> remote;
  if (listener.Valid())
    remote = std::make_unique<RemoteControl>(app, std::move(listener));
  std::unique_ptr<SleepWatch> sleep_watch;
  if (!options.Once)
    sleep_watch = std::make_unique<SleepWatch>(app);
  std::unique_ptr<TerminalInput> input;
  if (read_commands)
    input = std::make_unique<TerminalInput>(platform, STDIN_FILENO);
  StartUp(app);
  std::unique_ptr<LiveReload> live_reload;
  if (!options.Once)
    live_reload = std::make_unique<LiveReload>(app, app.state.SettingsPath);
  if (options.Once) {
    RunEventLoop(app, [&] { return app.PresentedCount > 0; });
    if (app.PresentedCount > 0 && output)
      output->Print(app.state.LastTitle);
  } else {
    RunEventLoop(app);
  }
  return 0;
}

int RunTerminal(const CommandLine& options, UniqueFd listener) {
  TerminalOutput output;
  output.Json = options.Json;
  HeadlessOptions headless;
  headless.Folders = UserFoldersFromEnvironment();
  headless.Languages = PreferredLanguagesFromEnvironment();
  if (!options.Once)
    headless.TitleSink = [&output](std::string_view title) { output.Print(title); };
  HeadlessPlatform platform(std::move(headless));
  output.Headless = &platform;
  return RunApp(platform, options, !options.Once, std::move(listener), &output);
}

// Exit status of a remote command: 0 when the instance took it, 1 with a message otherwise.
int ReportSend(const SendResult& result, const InstanceEndpoint& endpoint) {
  switch (result.Outcome) {
    case SendOutcome::kAccepted:
      return 0;
    case SendOutcome::kRejected:
      std::fprintf(stderr, "tiloma: %s\n", result.Message.c_str());
      break;
    case SendOutcome::kNoInstance:
      std::fprintf(stderr, "tiloma: Tiloma is not running (nothing listens on %s)\n",
                   endpoint.SocketPath.c_str());
      break;
    case SendOutcome::kRefused:
      std::fprintf(stderr, "tiloma: refusing to talk to the running instance: %s\n",
                   result.Message.c_str());
      break;
    case SendOutcome::kNoAnswer:
      std::fprintf(stderr, "tiloma: the running instance on %s did not answer\n",
                   endpoint.SocketPath.c_str());
      break;
  }
  return 1;
}

int SendRemote(const RemoteRequest& request) {
  InstanceEndpoint endpoint = InstanceEndpointFor(UserFoldersFromEnvironment());
  return ReportSend(SendToInstance(endpoint, request, kAnswerTimeoutMs), endpoint);
}

// A second plain start: the running instance opens its settings window instead.
int HandOver(const InstanceEndpoint& endpoint) {
  RemoteRequest request{RemoteCommand::kSettings, 0};
  auto give_up = std::chrono::steady_clock::now() + kHandOverRetryFor;
  SendResult result = SendToInstance(endpoint, request, kAnswerTimeoutMs);
  while (result.Outcome == SendOutcome::kNoInstance && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(kHandOverRetryPause);
    result = SendToInstance(endpoint, request, kAnswerTimeoutMs);
  }
  return ReportSend(result, endpoint);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options) {
    std::fprintf(stderr, "tiloma: %s\n%s", error.c_str(), UsageText().c_str());
    return 2;
  }
  if (options->Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options->Version) {
    std::printf("Tiloma %s\n", build::kVersion);
    return 0;
  }
  if (options->Remote)
    return SendRemote(*options->Remote);

  // --once is a short look and never the instance; every other start claims the socket.
  InstanceEndpoint endpoint = InstanceEndpointFor(UserFoldersFromEnvironment());
  InstanceClaim claim;
  if (!options->Once) {
    claim = ClaimInstance(endpoint);
    if (claim.Outcome == ClaimOutcome::kOtherInstance) {
      if (!options->Terminal)
        return HandOver(endpoint);
      // A bar module beside the tray item: it runs, the tray item keeps the remote commands.
      std::fputs("tiloma: another instance is running; remote commands go to it\n", stderr);
    } else if (claim.Outcome == ClaimOutcome::kUnavailable) {
      std::fprintf(stderr, "tiloma: remote control is off: %s\n", claim.Error.c_str());
    }
  }
  bool listening = claim.Listener.Valid();
  BecomeChildSubreaper();  // what a script detaches stays ours to stop and to collect
  int status;
  if (options->Terminal || options->Once) {
    status = RunTerminal(*options, std::move(claim.Listener));
  } else if (!HasGraphicalSession()) {
    std::fputs(
        "tiloma: no graphical session (DISPLAY and WAYLAND_DISPLAY are unset); "
        "running in terminal mode\n",
        stderr);
    status = RunTerminal(*options, std::move(claim.Listener));
  } else if (std::shared_ptr<Platform> desktop = LoadDesktopPlatform(&error); desktop) {
    status = RunApp(*desktop, *options, false, std::move(claim.Listener), nullptr);
  } else {
    std::fprintf(stderr, "tiloma: %s; running in terminal mode\n", error.c_str());
    status = RunTerminal(*options, std::move(claim.Listener));
  }
  // Still under the lock: the socket is ours to remove.
  if (listening)
    unlink(endpoint.SocketPath.c_str());
  return status;
}
