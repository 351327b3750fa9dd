#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plugin_menu.h"

namespace tiloma {

// Reads a plugin's output (lines ended by LF or CR LF) in the xbar, SwiftBar and Argos
// format: the lines before the first line that is exactly "---" are title lines, the lines
// after it menu items; "--" in front of an item per submenu level; parameters after the first
// "|" that key=value pairs (or nothing) follow, with or without blanks around it. Items marked
// dropdown=false or alternate=true are left out with their submenus.
// Never fails: a line beyond kMaxPluginLineBytes is cut, items beyond kMaxPluginItems and
// levels from kMaxPluginLevels on are left out, malformed parameters and images are skipped.
PluginMenu ParsePluginOutput(std::string_view output);

// The empty title lines take the script's empty text, as a script's empty output does; the
// first one not when the title has an image: a line of an image alone shows the image alone.
void FillEmptyTitleLines(PluginMenu& plugin, int64_t clean_output, std::string_view empty_text);

// Standard base64 (padding optional); none for any other byte.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace tiloma
