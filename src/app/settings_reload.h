#pragma once

#include <optional>
#include <string>

#include "watch/live_reload.h"

namespace tiloma {

struct App;

// Loads `path` into a scratch state and, when it holds a script group, is still the version
// `expected` names and differs from the state in memory, applies it as an import does, without
// dialogs and without saving it back. True when it applied the file.
bool ReloadSettingsFile(App& app, const std::string& path,
                        const std::optional<FileIdentity>& expected);

}  // namespace tiloma
