#pragma once

#include "exec/shell_command.h"

namespace tiloma {

// Exports XBARDarkMode and TILOMA_DARK_MODE ("true" or "false", from the appearance) and
// TILOMA_VERSION to the script, ahead of its command line: plugins written for xbar pick
// their colours by the first.
void AddScriptEnvironment(ShellInvocation& invocation, bool dark_mode);

}  // namespace tiloma
