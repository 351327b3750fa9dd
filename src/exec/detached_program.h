#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tiloma {

// The first executable file named `name` in the folders of PATH; empty when there is none. A
// name holding "/" is taken as it is.
std::string FindInSearchPath(std::string_view name);

// Starts `name` (found through PATH) with `arguments` as a process that nothing waits for or
// stops: a released child (exec/orphan_reaper.h), collected as soon as it ends. It inherits the
// environment, the working folder, standard output and standard error; its standard input is
// /dev/null. False when the program is not found or cannot be started; what it does
// afterwards is not looked at.
bool StartDetachedProgram(std::string_view name, const std::vector<std::string>& arguments);

// Starts `program` (a path) with `arguments` through an intermediate child that exits at once,
// so that nothing of the caller waits for it, and off the caller's terminal, as a service
// would be (the tray that --add-plugin starts): a session of its own, standard input from
// /dev/null, standard output and error appended to `log_path` (/dev/null when it cannot be
// opened). False when it cannot be started.
bool StartDetachedSession(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& log_path);

}  // namespace tiloma
