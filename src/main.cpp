#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/run_app.h"
#include "build_config.h"
#include "exec/orphan_reaper.h"
#include "exec/program_with_input.h"
#include "integration/instance_socket.h"
#include "integration/json_status.h"
#include "platform/desktop_loader.h"
#include "platform/terminal/terminal_platform.h"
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

void PrintNotice(std::string_view line) {
  std::fprintf(stderr, "tiloma: %.*s\n", static_cast<int>(line.size()), line.data());
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

int RunTerminal(const CommandLine& options, UniqueFd listener) {
  App* running = nullptr;
  TerminalPlatform* terminal = nullptr;
  // The plain title, or a JSON object for a bar module.
  auto print = [&](std::string_view title) {
    if (options.Json && running && terminal)
      PrintLine(FormatJsonStatus(CurrentJsonStatus(*running, title, terminal->ToolTip())));
    else
      PrintLine(std::string(title));
  };
  TerminalOptions settings;
  settings.Folders = UserFoldersFromEnvironment();
  settings.Languages = PreferredLanguagesFromEnvironment();
  settings.Display = EnvironmentValue("DISPLAY");
  settings.WaylandDisplay = EnvironmentValue("WAYLAND_DISPLAY");
  settings.RunProgram = [](const std::vector<std::string>& argv, std::string_view input) {
    return RunProgramWithInput(argv, input);
  };
  settings.Notice = PrintNotice;
  if (!options.Once) {
    settings.CommandFd = STDIN_FILENO;
    settings.OnTitle = print;
  }
  TerminalPlatform platform(std::move(settings));
  terminal = &platform;
  RunOptions run;
  run.Once = options.Once;
  run.Listener = std::move(listener);
  run.OnAppReady = [&](App& app) { running = &app; };
  run.OnFirstTitle = [&](App& app) { print(app.state.LastTitle); };
  return RunApp(platform, std::move(run));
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
    RunOptions run;
    run.Listener = std::move(claim.Listener);
    status = RunApp(*desktop, std::move(run));
  } else {
    std::fprintf(stderr, "tiloma: %s; running in terminal mode\n", error.c_str());
    status = RunTerminal(*options, std::move(claim.Listener));
  }
  // Still under the lock: the socket is ours to remove.
  if (listening)
    unlink(endpoint.SocketPath.c_str());
  return status;
}
