#pragma once

#include <string>
#include <string_view>

namespace tiloma {

// The one line printed when no StatusNotifier host shows the item: what to install or turn on
// for the desktop named by XDG_CURRENT_DESKTOP (a colon-separated list, any case).
std::string StatusHostNotice(std::string_view current_desktop);

}  // namespace tiloma
