#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/plugin_menu.h"

namespace tiloma {

// Reads a plugin's output (lines ended by LF or CR LF) in the xbar, SwiftBar and Argos
// format: the lines before the first line that is exactly "---" are title lines, the lines
// after it menu items; "--" in front of an item per submenu level; parameters after " | ".
// Never fails: a line beyond kMaxPluginLineBytes is cut, items beyond kMaxPluginItems and
// levels from kMaxPluginLevels on are left out, malformed parameters are skipped.
PluginMenu ParsePluginOutput(std::string_view output);

// Standard base64 (padding optional); none for any other byte.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace tiloma
