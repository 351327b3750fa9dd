#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tiloma {

// One user script: its 13 settings, in the order the settings file writes them, and the
// flags that the file holds only when they are set (plugin output, own panel item).
struct ScriptEntry {
  std::string Name;
  std::string Description;
  std::string Command;
  std::string WorkDir;
  std::string ExtraPath;
  std::string SymbolName;
  int64_t IntervalSec = 0;
  int64_t TimeoutSec = 0;
  std::string Prefix;
  std::string EmptyText;
  int64_t MaxLen = 0;
  int64_t CleanOutput = 0;
  int64_t ShowErrBadge = 0;
  int64_t PluginOutput = 0;  // 1: the output is read as an xbar/Argos plugin's (title, menu)
  int64_t PanelItem = 0;     // 1: the script also has a status item of its own

  bool operator==(const ScriptEntry&) const = default;
};

using ScriptList = std::vector<ScriptEntry>;

}  // namespace tiloma
