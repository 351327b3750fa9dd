#pragma once

#include <cstdint>
#include <string_view>

#include "base/ids.h"

namespace tiloma {

struct AppContext;

// Builds the status menu from the script list and attaches it to the status item.
void BuildStatusMenu(AppContext& app);
void SetStatusMenuItemText(AppContext& app, int64_t id, std::string_view text);
void SetStatusMenuItemCheck(AppContext& app, int64_t id, bool checked);

}  // namespace tiloma
