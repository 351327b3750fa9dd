#pragma once

#include <string>

#include "i18n/string_table.h"
#include "platform/platform.h"

namespace tiloma {

enum class ImportI3blocksOutcome {
  kImported,
  kUnreadable,  // the configuration cannot be read (or is not UTF-8 text)
  kRefused,     // the settings file cannot take the scripts
};

struct ImportI3blocksReport {
  size_t Imported = 0;
  std::vector<std::string> Skipped;  // one line each
  std::string Error;                 // why, for anything but kImported
};

// `tiloma --import-i3blocks FILE`: appends a script for each block of the i3blocks
// configuration to the settings file (ParseI3blocksConfig), under the settings lock as
// --add-plugin does; nothing is written unless every script fits.
ImportI3blocksOutcome ImportI3blocksToSettings(const UserFolders& folders,
                                               const StringTable& strings,
                                               const std::string& config_path,
                                               ImportI3blocksReport& report);

}  // namespace tiloma
