#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "build_config.h"
#include "core/app.h"
#include "core/command_line.h"
#include "core/event_loop.h"
#include "core/startup.h"
#include "platform/desktop_loader.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/terminal_input.h"
#include "platform/termination_signals.h"
#include "platform/user_environment.h"

namespace {

using namespace tiloma;

bool HasGraphicalSession() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value)
      return true;
  }
  return false;
}

void PrintTitleLine(std::string_view title) {
  std::string line(title);
  for (char& c : line) {
    if (c == '\n')
      c = ' ';  // one title, one line
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

int RunApp(Platform& platform, const CommandLine& options, bool read_commands) {
  App app(platform);
  TerminationSignals signals(platform);
  std::unique_ptr<TerminalInput> input;
  if (read_commands)
    input = std::make_unique<TerminalInput>(platform, STDIN_FILENO);
  StartUp(app);
  if (options.Once) {
    RunEventLoop(app, [&] { return app.PresentedCount > 0; });
    if (app.PresentedCount > 0)
      PrintTitleLine(app.state.LastTitle);
  } else {
    RunEventLoop(app);
  }
  return 0;
}

int RunTerminal(const CommandLine& options) {
  HeadlessOptions headless;
  headless.Folders = UserFoldersFromEnvironment();
  headless.Languages = PreferredLanguagesFromEnvironment();
  if (!options.Once)
    headless.TitleSink = PrintTitleLine;
  HeadlessPlatform platform(std::move(headless));
  return RunApp(platform, options, !options.Once);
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
  if (options->Terminal || options->Once)
    return RunTerminal(*options);
  if (!HasGraphicalSession()) {
    std::fputs(
        "tiloma: no graphical session (DISPLAY and WAYLAND_DISPLAY are unset); "
        "running in terminal mode\n",
        stderr);
    return RunTerminal(*options);
  }
  std::shared_ptr<Platform> desktop = LoadDesktopPlatform(&error);
  if (!desktop) {
    std::fprintf(stderr, "tiloma: %s; running in terminal mode\n", error.c_str());
    return RunTerminal(*options);
  }
  return RunApp(*desktop, *options, false);
}
