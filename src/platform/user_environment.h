#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tiloma {

// The user's folders as the XDG base-directory and user-dirs rules give them.
UserFolders UserFoldersFromEnvironment();

// LANGUAGE (its first entry), else LC_ALL, LC_MESSAGES, LANG: the first that is set and not empty.
std::vector<std::string> PreferredLanguagesFromEnvironment();

// XDG_DOCUMENTS_DIR from `config`/user-dirs.dirs, else `home`/Documents.
std::string DocumentsFolderFrom(const std::string& home, const std::string& config);

}  // namespace tiloma
