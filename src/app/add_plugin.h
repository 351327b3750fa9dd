#pragma once

#include <string>

#include "i18n/string_table.h"
#include "platform/platform.h"

namespace tiloma {

// `tiloma --add-plugin FILE`: appends a script for the plugin file to the settings file and
// makes it the active one (the built-in scripts come first when there is no settings file
// yet). A running instance loads the changed file by itself. False, with the reason in
// `error`, when the plugin or the settings file cannot be used; nothing is written then.
bool AddPluginToSettings(const UserFolders& folders, const StringTable& strings,
                         const std::string& plugin_path, std::string* error);

}  // namespace tiloma
