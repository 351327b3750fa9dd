#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/add_plugin.h"
#include "app/app.h"
#include "app/command_line.h"
#include "app/import_i3blocks.h"
#include "app/run_app.h"
#include "app/script_listing.h"
#include "base/file_io.h"
#include "build_config.h"
#include "exec/detached_program.h"
#include "exec/orphan_reaper.h"
#include "exec/program_with_input.h"
#include "instance/instance_socket.h"
#include "menubar/json_status.h"
#include "platform/desktop_loader.h"
#include "platform/terminal/terminal_platform.h"
#include "platform/user_environment.h"

namespace {

using namespace tiloma;

// Generous: the instance answers at once, but a loaded machine may be slow to schedule it.
constexpr int kAnswerTimeoutMs = 5000;
// The tray answers at once; a module's loop waits for it, so this stays short.
constexpr int kSettingsRequestTimeoutMs = 1000;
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

// False when the reader of standard output is gone (EPIPE; SIGPIPE is ignored).
bool PrintLine(std::string line) {
  for (char& c : line) {
    if (c == '\n')
      c = ' ';  // one title, one line
  }
  line += '\n';
  size_t written = 0;
  while (written < line.size()) {
    ssize_t n = write(STDOUT_FILENO, line.data() + written, line.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // A bar that set our pipe non-blocking and reads slowly: wait until it takes more.
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, -1);
      if ((out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

void PrintNotice(std::string_view line) {
  std::fprintf(stderr, "tiloma: %.*s\n", static_cast<int>(line.size()), line.data());
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Middle click or "Settings..." in a bar module: the settings window is the tray's.
void OpenTraySettings() {
  InstanceEndpoint tray = InstanceEndpointFor(UserFoldersFromEnvironment());
  SendResult sent =
      SendToInstance(tray, RemoteRequest{RemoteCommand::kSettings, 0}, kSettingsRequestTimeoutMs);
  if (sent.Outcome != SendOutcome::kAccepted)
    PrintNotice("the settings window is the tray's, and no tray (tiloma) runs to open it");
}

// --plugin-folder as given from the shell: the app starts in the home folder, so a relative
// path is made absolute here. "~" is the app's to expand.
std::string AbsolutePluginFolder(const CommandLine& options) {
  if (!options.PluginFolder)
    return {};
  const std::string& folder = *options.PluginFolder;
  if (folder.front() == '/' || folder.front() == '~')
    return folder;
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  return error ? folder : (here / folder).string();
}

int RunTerminal(const CommandLine& options, UniqueFd listener, bool bar_module,
                bool serves_attach = false) {
  // Every run has a thread, which allocates little (its job, its output's lines): an arena of
  // its own for each would keep its pages (about 12 kB for each run in progress) for nothing.
  mallopt(M_ARENA_MAX, 1);
  const bool blocks = options.I3bar;
  App* running = nullptr;
  TerminalPlatform* terminal = nullptr;
  // The plain title, or a JSON object for a bar module.
  auto print = [&](std::string_view title) {
    if (blocks)
      return PrintLine(std::string(title));  // the header, or a whole line of blocks
    if (options.Json && running && terminal)
      return PrintLine(FormatJsonStatus(
          CurrentJsonStatus(*running, running->MainItem().Shown, title, terminal->ToolTip())));
    return PrintLine(std::string(title));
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
    // i3bar's clicks come on our own standard input.
    bool read_input = blocks || options.Stdin == StdinCommands::kOn;
    if (!blocks && options.Stdin == StdinCommands::kAuto) {
      read_input = !SharesInputWithI3blocks(STDIN_FILENO);
      if (!read_input) {
        PrintNotice(
            "standard input is also the bar's own (i3blocks 1.4 does that), so it is not read: "
            "clicks meant for other blocks stay theirs");
      }
    }
    if (read_input)
      settings.CommandFd = STDIN_FILENO;
    settings.TitleFd = STDOUT_FILENO;
    settings.OnTitle = print;
  }
  settings.Blocks = blocks;
  TerminalPlatform platform(std::move(settings));
  terminal = &platform;
  RunOptions run;
  run.Once = options.Once;
  run.Listener = std::move(listener);
  run.OnAppReady = [&](App& app) {
    running = &app;
    app.CyclePluginTitles = false;  // a bar shows a plugin's first title line only
    app.OwnPanelItems = blocks;     // a module is one line, the main item's
    app.ActiveShownOnce = blocks;
    app.RunsOnLoop = true;  // a run costs no thread of its own here
  };
  run.OnFirstTitle = [&](App& app) { print(app.MainItem().Shown.LastTitle); };
  if (options.Script)
    run.Pin = ParseScriptPin(*options.Script);
  if (bar_module)
    run.OpenSettingsElsewhere = OpenTraySettings;
  run.PluginFolder = AbsolutePluginFolder(options);
  // A module of one line shows the tray's runs of its script while the tray shows it.
  if (bar_module && !blocks && !options.NoAttach)
    run.AttachTo = InstanceEndpointFor(UserFoldersFromEnvironment());
  run.ServeAttach = serves_attach;
  run.ReleaseStartUpPages = true;
  run.OnStartFailed = [](std::string_view why) { PrintNotice(why); };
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
      std::fprintf(stderr, "tiloma: the tray is not running (nothing listens on %s)\n",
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

// The settings window is the tray's; every other command goes to every instance.
int SendRemote(const RemoteRequest& request) {
  InstanceEndpoint tray = InstanceEndpointFor(UserFoldersFromEnvironment());
  if (request.Command == RemoteCommand::kSettings)
    return ReportSend(SendToInstance(tray, request, kAnswerTimeoutMs), tray);
  BroadcastResult sent = SendToEveryInstance(tray, request, kAnswerTimeoutMs);
  for (const std::string& problem : sent.Problems)
    std::fprintf(stderr, "tiloma: %s\n", problem.c_str());
  if (sent.Accepted > 0)
    return 0;  // one that declined (a pinned module asked to switch) is no news then
  for (const std::string& answer : sent.Declined)
    std::fprintf(stderr, "tiloma: %s\n", answer.c_str());
  if (sent.Problems.empty() && sent.Declined.empty()) {
    std::fprintf(stderr, "tiloma: Tiloma is not running (nothing listens in %s)\n",
                 tray.Folder.c_str());
  }
  return 1;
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

// Where a tray started from the shell writes its messages: the state folder, as scripts/run.sh.
std::string TrayLogPath() {
  std::string state = EnvironmentValue("XDG_STATE_HOME");
  if (state.empty() || state.front() != '/') {
    std::string home = EnvironmentValue("HOME");
    if (home.empty())
      return "/dev/null";
    state = home + "/.local/state";
  }
  std::string folder = state + "/tiloma";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return error ? "/dev/null" : folder + "/tiloma.log";
}

// A command that edits the settings returns once they are saved. With no instance to load
// them, it starts the tray off this terminal where there is a desktop to show it, and otherwise
// says how to start it.
int StartTrayAfterEdit(const std::string& done) {
  if (!HasGraphicalSession()) {
    std::printf(
        "tiloma: %s; no Tiloma runs and there is no graphical session: run \"tiloma\" in your "
        "desktop session, or \"tiloma --terminal\" as a bar module\n",
        done.c_str());
    return 0;
  }
  std::string log = TrayLogPath();
  std::string program = ExecutablePath();
  if (program.empty() || !StartDetachedSession(program, {}, log)) {
    std::fprintf(stderr, "tiloma: %s, but the tray could not be started: run \"tiloma\"\n",
                 done.c_str());
    return 1;
  }
  std::printf("tiloma: %s; started the tray (its messages go to %s)\n", done.c_str(), log.c_str());
  return 0;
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
  if (options->ListScripts) {
    StringTable strings = LoadStringTable(ChooseLanguageCode(PreferredLanguagesFromEnvironment()));
    std::fputs(ListScripts(UserFoldersFromEnvironment(), strings).c_str(), stdout);
    return 0;
  }
  if (options->Version) {
    std::printf("Tiloma %s\n", build::kVersion);
    return 0;
  }
  if (options->Remote)
    return SendRemote(*options->Remote);
  if (options->ImportI3blocks) {
    StringTable strings = LoadStringTable(ChooseLanguageCode(PreferredLanguagesFromEnvironment()));
    ImportI3blocksReport report;
    ImportI3blocksOutcome imported = ImportI3blocksToSettings(UserFoldersFromEnvironment(), strings,
                                                              *options->ImportI3blocks, report);
    for (const std::string& line : report.Skipped)
      PrintNotice(line);
    if (imported != ImportI3blocksOutcome::kImported) {
      PrintNotice(report.Error);
      return imported == ImportI3blocksOutcome::kUnreadable ? 2 : 1;
    }
    std::printf("imported %zu block%s from %s (%zu line%s skipped)\n", report.Imported,
                report.Imported == 1 ? "" : "s",
                PrintableFileName(*options->ImportI3blocks).c_str(), report.Skipped.size(),
                report.Skipped.size() == 1 ? "" : "s");
    return 0;
  }
  if (options->AddPlugin) {
    StringTable strings = LoadStringTable(ChooseLanguageCode(PreferredLanguagesFromEnvironment()));
    AddPluginOutcome added =
        AddPluginToSettings(UserFoldersFromEnvironment(), strings, *options->AddPlugin, &error);
    if (added != AddPluginOutcome::kAdded) {
      PrintNotice(error);
      return added == AddPluginOutcome::kWrongName ? 2 : 1;
    }
    // Every running instance, tray or bar module, loads the changed settings file by itself.
    InstanceEndpoint tray = InstanceEndpointFor(UserFoldersFromEnvironment());
    RemoveStaleInstances(tray);
    if (!options->Terminal && !options->Once) {
      if (!InstanceSockets(tray).empty())
        return 0;
      return StartTrayAfterEdit("added " + *options->AddPlugin);
    }
  }

  // --once is a short look and never listens. A plain start is the tray, the one instance a
  // second plain start hands over to; a bar module listens on a socket of its own beside it.
  // A status line of blocks is a bar module too.
  const bool module = options->Terminal || options->I3bar;
  UserFolders folders = UserFoldersFromEnvironment();
  InstanceEndpoint endpoint =
      module ? ModuleEndpointFor(folders, getpid()) : InstanceEndpointFor(folders);
  InstanceClaim claim;
  if (!options->Once) {
    RemoveStaleInstances(endpoint);
    claim = ClaimInstance(endpoint);
    if (claim.Outcome == ClaimOutcome::kOtherInstance && !module)
      return HandOver(endpoint);
    if (claim.Outcome != ClaimOutcome::kClaimed) {
      std::fprintf(stderr, "tiloma: remote control is off: %s\n",
                   claim.Error.empty() ? "the socket is taken" : claim.Error.c_str());
    }
  }
  BecomeChildSubreaper();  // what a script detaches stays ours to stop and to collect
  int status;
  if (module || options->Once) {
    status = RunTerminal(*options, std::move(claim.Listener), module);
  } else if (!HasGraphicalSession()) {
    std::fputs(
        "tiloma: no graphical session (DISPLAY and WAYLAND_DISPLAY are unset); "
        "running in terminal mode\n",
        stderr);
    status = RunTerminal(*options, std::move(claim.Listener), false, true);
  } else if (std::shared_ptr<Platform> desktop = LoadDesktopPlatform(&error); desktop) {
    RunOptions run;
    run.Listener = std::move(claim.Listener);
    run.PluginFolder = AbsolutePluginFolder(*options);
    run.ServeAttach = true;
    status = RunApp(*desktop, std::move(run));
  } else {
    std::fprintf(stderr, "tiloma: %s; running in terminal mode\n", error.c_str());
    status = RunTerminal(*options, std::move(claim.Listener), false, true);
  }
  // Still under the lock: the socket is ours to remove.
  if (claim.Lock.Valid())
    ReleaseInstance(endpoint);
  return status;
}
