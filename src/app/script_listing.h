#pragma once

#include <string>

#include "i18n/string_table.h"
#include "platform/platform.h"

namespace tiloma {

// "position<TAB>name" a line for each script the program would show, counted from 1 as the
// menu and --switch count: those of the settings file, or, while there is none (or it holds
// no script), the built-in scripts worded in `strings`. The file is only read.
std::string ListScripts(const UserFolders& folders, const StringTable& strings);

}  // namespace tiloma
