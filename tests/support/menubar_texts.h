#pragma once

#include <string>
#include <unordered_map>

#include "base/script_entry.h"

namespace tiloma::testing {

// The English texts the status item and menu fetch, standing in for the built-in table.
inline std::unordered_map<std::string, std::string> EnglishMenuTexts() {
  return {{"10", "Starting..."},
          {"18", "(none)"},
          {"42", "Resume Auto-Refresh"},
          {"43", "Pause Auto-Refresh"},
          {"44", "Updated: --:--:--"},
          {"46", " more in Settings)"},
          {"47", "Run Next Script"},
          {"48", "Copy Last Script Output"},
          {"49", "Refresh Script Now"},
          {"50", "Script Settings..."},
          {"51", "Buy me a Coffee..."},
          {"52", "Start at Login"},
          {"53", "More..."},
          {"54", "About..."},
          {"55", "Export Scripts..."},
          {"56", "Give me feedback..."},
          {"57", "Check for updates..."},
          {"58", "Quit"},
          {"145", "Import Scripts..."}};
}

// `count` scripts named "Script 1" and up, without an image.
inline ScriptList NumberedScripts(size_t count) {
  ScriptList scripts(count);
  for (size_t i = 0; i < count; ++i) {
    scripts[i].Name = "Script " + std::to_string(i + 1);
    scripts[i].Command = "echo " + std::to_string(i + 1);
  }
  return scripts;
}

}  // namespace tiloma::testing
