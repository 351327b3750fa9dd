#pragma once

#include <string>

#include "platform/platform.h"

namespace tiloma {

// The user's folders as the XDG base-directory and user-dirs rules give them.
UserFolders UserFoldersFromEnvironment();

// XDG_DOCUMENTS_DIR from `config`/user-dirs.dirs, else `home`/Documents.
std::string DocumentsFolderFrom(const std::string& home, const std::string& config);

}  // namespace tiloma
