#pragma once

#include <string>
#include <string_view>

namespace tiloma {

// A plugin's own folders, as SwiftBar gives them to its plugins (SWIFTBAR_PLUGIN_CACHE_PATH,
// SWIFTBAR_PLUGIN_DATA_PATH): <cache home>/Tiloma/plugins/<file name> and
// <data home>/Tiloma/plugins/<file name>, each made 0700 (with the folders above it that are
// missing) when first needed. A path is empty when it could not be made.
struct PluginFolders {
  std::string Cache;
  std::string Data;
};

// With the homes given (empty: nothing for that one).
PluginFolders MakePluginFolders(std::string_view plugin_path, std::string_view cache_home,
                                std::string_view data_home);
// With $XDG_CACHE_HOME (else ~/.cache) and $XDG_DATA_HOME (else ~/.local/share).
PluginFolders MakePluginFolders(std::string_view plugin_path);

}  // namespace tiloma
