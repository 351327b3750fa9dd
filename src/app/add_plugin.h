#pragma once

#include <string>

#include "i18n/string_table.h"
#include "platform/platform.h"

namespace tiloma {

enum class AddPluginOutcome {
  kAdded,
  kRefused,    // the plugin or the settings file cannot be used
  kWrongName,  // a file name the settings file cannot hold: the command line is at fault
};

// `tiloma --add-plugin FILE`: appends a script for the plugin file to the settings file and
// makes it the active one (the built-in scripts come first when there is no settings file
// yet). The read, the append and the write hold the settings lock (SettingsFileLock), so adds
// at the same moment, and a running instance's saves, keep each other's edits; a running
// instance loads the changed file by itself. Anything but kAdded comes with the reason in
// `error`, and nothing is written then.
AddPluginOutcome AddPluginToSettings(const UserFolders& folders, const StringTable& strings,
                                     const std::string& plugin_path, std::string* error);

// The name with every byte that is not part of well-formed UTF-8, and every control
// character, shown as \xNN: fit for a message whatever the name holds.
std::string PrintableFileName(const std::string& name);

}  // namespace tiloma
