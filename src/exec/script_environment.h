#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "exec/shell_command.h"

namespace tiloma {

// Exports XBARDarkMode and TILOMA_DARK_MODE ("true" or "false", from the appearance) and
// TILOMA_VERSION to the script, ahead of its command line: plugins written for xbar pick
// their colours by the first. A plugin-format script (PluginOutput) also gets what the peers'
// plugins test: BitBar=1 and BitBarDarkMode=1 (unset when light), SWIFTBAR=1, SWIFTBAR_VERSION,
// OS_APPEARANCE ("Dark" or "Light"), ARGOS_VERSION=2, ARGOS_MENU_OPEN=false, and, when its
// command is a single path, SWIFTBAR_PLUGIN_PATH and SWIFTBAR_PLUGINS_PATH (its folder), and
// in invocation.Environment the plugin's <xbar.var> values and its own cache and data folders,
// SWIFTBAR_PLUGIN_CACHE_PATH and SWIFTBAR_PLUGIN_DATA_PATH.
void AddScriptEnvironment(ShellInvocation& invocation, bool dark_mode, const ScriptEntry& script);

// How a run of `script` starts, interval run or stream alike: its shell invocation in its working
// folder with the variables above, and a blocklet's BLOCK_* ones (BLOCK_BUTTON for a click's
// `button`, 0 for none). None when there is nothing to start.
std::optional<ShellInvocation> ComposeScriptInvocation(const ScriptEntry& script, bool dark_mode,
                                                       int button);

// The command itself when it is one shell word naming a file: a single-quoted path, as added
// plugins are written, or a word of plain path characters. Empty otherwise.
std::string_view SingleWordCommand(std::string_view command);
// The file such a word names: the quotes taken off, or "~/" expanded.
std::string PathOfWord(std::string_view word);

}  // namespace tiloma
