#include "core/command_line.h"

namespace tiloma {

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string* error) {
  CommandLine line;
  for (const std::string& arg : args) {
    if (arg == "--terminal") {
      line.Terminal = true;
    } else if (arg == "--once") {
      line.Once = true;
    } else if (arg == "--help" || arg == "-h") {
      line.Help = true;
    } else if (arg == "--version" || arg == "-V") {
      line.Version = true;
    } else {
      if (error)
        *error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  return line;
}

std::string UsageText() {
  return "Usage: tiloma [--terminal] [--once]\n"
         "Shows the output of your active script in the panel, refreshed on its interval.\n"
         "\n"
         "  --terminal   run without the desktop: print each title as a line on standard\n"
         "               output and read menu command ids from standard input\n"
         "               (6 refresh, 3 next script, 5 pause/resume, 1000+N script N+1,\n"
         "               15 quit)\n"
         "  --once       print the first title of the active script and exit\n"
         "  --help       show this help\n"
         "  --version    show the version\n"
         "\n"
         "Settings live in $XDG_CONFIG_HOME/Tiloma/settings.scrp (~/.config/Tiloma/).\n";
}

}  // namespace tiloma
