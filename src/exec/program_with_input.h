#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tiloma {

// Runs argv[0] (found through PATH) with the other arguments, `input` on its standard input
// and its output thrown away, and waits for it at most `timeout_ms`. True when it ended with
// status 0 in time; one that takes longer is killed. Clipboard tools that stay behind to serve
// the selection (xclip, wl-copy) fork into the background first, so the wait is short.
bool RunProgramWithInput(const std::vector<std::string>& argv, std::string_view input,
                         int timeout_ms = 3000);

}  // namespace tiloma
