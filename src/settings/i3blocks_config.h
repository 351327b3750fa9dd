#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/script_entry.h"

namespace tiloma {

// Where a block's interval=once (and a block without an interval, which i3blocks runs once)
// lands: the longest interval the settings window offers, a day.
inline constexpr int64_t kOnceIntervalSec = 86400;

struct I3blocksImport {
  std::vector<ScriptEntry> Scripts;  // in the file's order
  std::vector<std::string> Skipped;  // one line for each thing that could not be carried
};

// An i3blocks configuration (`[name]` sections of key=value lines, `#` comments, properties
// before the first section for every block) as scripts: each a blocklet with an item of its
// own, its name the section's, its command as written; interval= N seconds, `once` (or none)
// kOnceIntervalSec, `repeat` 1 second, `persist` a streaming script (restarted after 1 second);
// label= the prefix; instance= BLOCK_INSTANCE, exported ahead of the command. A block without a
// command, or with format=json, is skipped; so is each property with no place here.
I3blocksImport ParseI3blocksConfig(std::string_view text);

}  // namespace tiloma
