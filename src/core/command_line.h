#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tiloma {

struct CommandLine {
  bool Terminal = false;  // --terminal: headless platform, titles on standard output
  bool Once = false;      // --once: print the first title and exit
  bool Help = false;
  bool Version = false;
};

// None for an unknown or malformed flag; `error` then names it.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string* error);

std::string UsageText();

}  // namespace tiloma
