#pragma once

#include <cstdint>
#include <string>

#include "base/block_face.h"
#include "base/plugin_menu.h"
#include "base/script_entry.h"

namespace tiloma {

// What the event loop hands to a worker: the script to run and the run's identity.
struct RunJob {
  int64_t Index = 0;
  int64_t Generation = 0;
  ScriptEntry Script;
  bool DarkMode = false;  // the appearance when the run started, for the script's environment
  int64_t Item = 0;       // the item the run is for (TrayItem::Key)
  int Button = 0;         // the bar's mouse button of the click that asked for the run, else 0
};

// What a worker posts back as a RunResultEvent.
struct RunResult {
  int64_t Index = 0;
  int64_t Generation = 0;
  std::string Output;
  int64_t ExitCode = 0;
  int64_t ErrorFlag = 0;
  int64_t TimedOut = 0;
  int64_t DurationMs = 0;
  // A script with plugin output: its title lines (cleaned; the first is Output) and its menu
  // items, none after a failed run.
  bool IsPlugin = false;
  PluginMenu Plugin{};
  int64_t Item = 0;  // the item whose run it was
  BlockFace Face{};  // a blocklet's short text, colour and urgency; a plugin title's colour
};

}  // namespace tiloma
