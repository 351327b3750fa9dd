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

// Starts `program` (a path) with `arguments` as StartDetachedProgram does, and further off
// the caller's terminal, as a service would be: a session of its own, standard input from
// /dev/null, standard output and error appended to `log_path` (/dev/null when it cannot be
// opened). False when it cannot be started.
bool StartDetachedSession(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& log_path);

}  // namespace tiloma
