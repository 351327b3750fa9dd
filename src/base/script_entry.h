#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tiloma {

// One user script: its 13 settings, in the order the settings file writes them, and the
// plugin-output, streaming and own-panel-item flags that the file holds only when they
// are set.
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
  int64_t PluginOutput = 0;    // 1: the output is read as an xbar/Argos plugin's (title, menu)
  int64_t PanelItem = 0;       // 1: the script also has a status item of its own
  int64_t Streaming = 0;       // 1: started once and kept running; each line is the new title
  int64_t BlockletOutput = 0;  // 1: read as an i3blocks blocklet's (full, short, colour; exit 33)

  bool operator==(const ScriptEntry&) const = default;
};

using ScriptList = std::vector<ScriptEntry>;

}  // namespace tiloma
