#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/block_face.h"
#include "base/plugin_menu.h"
#include "base/script_entry.h"

namespace tiloma {

// What one item shows: its last accepted result and what was made of it. The Last* result
// fields are written under StateLock and read by the main thread alone; the rest is the main
// thread's.
struct ItemPresentation {
  std::string LastOutput;
  int64_t LastExitCode = 0;
  int64_t LastErrorFlag = 0;
  int64_t LastTimedOut = 0;
  int64_t LastDurationMs = 0;
  BlockFace LastFace;

  std::string LastTitle;
  ScriptEntry PresentedScript;
  // The last accepted plugin result: its title lines (cycled) and its menu items, which the
  // item's menu shows while script PluginScriptIndex is the one it shows.
  PluginMenu PresentedPlugin;
  int64_t PluginScriptIndex = -1;
  size_t PluginTitleShown = 0;
};

}  // namespace tiloma
