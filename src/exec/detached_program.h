#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tiloma {

// The first executable file named `name` in the folders of PATH; empty when there is none. A
// name holding "/" is taken as it is.
std::string FindInSearchPath(std::string_view name);

// Starts `name` (found through PATH) with `arguments` as a process of its own: through an
// intermediate child that exits at once, so the system adopts it and nothing waits for it.
// It inherits the environment, the working folder and the standard streams. False when the
// program is not found or cannot be started; what it does afterwards is not looked at.
bool StartDetachedProgram(std::string_view name, const std::vector<std::string>& arguments);

}  // namespace tiloma
