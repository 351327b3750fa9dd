#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/script_entry.h"

namespace tiloma {

// What a plugin file says about itself in its metadata comments.
struct PluginMetadata {
  std::string Title;        // <xbar.title>, else <bitbar.title>
  std::string Description;  // <xbar.desc>, else <bitbar.desc>
  bool Streamable = false;  // <swiftbar.type>streamable</swiftbar.type>: it keeps running
};

// Reads the tags from the text of a plugin file (its first lines are enough); a tag that is
// missing, empty or never closed on its line gives an empty text.
PluginMetadata ReadPluginMetadata(std::string_view text);

// The refresh interval in a plugin's file name, "name.10s.sh" (s, m, h or d after the
// number); none when the name has none. Clamped to 1..86400 seconds, as the settings window
// takes it.
std::optional<int64_t> IntervalFromPluginName(std::string_view file_name);

// The file a plugin's command runs: the one word ShellQuotedPath made of it; none for any
// other command.
std::optional<std::string> PluginPathOfCommand(std::string_view command);
// True when the plugin file at `path` declares itself streamable in its first lines.
bool PluginFileIsStreamable(const std::string& path);

// `path` quoted for /bin/sh, so that the file runs through its own "#!" line.
std::string ShellQuotedPath(std::string_view path);

// A script for the plugin file at `path` (absolute): a new script's defaults with name and
// description from its metadata (else the file name), interval from its name, plugin output on.
// None when the file cannot be read, with the reason in `error`.
std::optional<ScriptEntry> ScriptForPluginFile(const std::string& path, std::string* error);

}  // namespace tiloma
