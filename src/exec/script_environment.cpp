#include "exec/script_environment.h"

#include <string>

#include "build_config.h"

namespace tiloma {

void AddScriptEnvironment(ShellInvocation& invocation, bool dark_mode) {
  const std::string dark = dark_mode ? "true" : "false";
  // The version is digits and dots from the build; nothing here needs quoting.
  invocation.ShellCommand = "export XBARDarkMode=" + dark + " TILOMA_DARK_MODE=" + dark +
                            " TILOMA_VERSION=" + build::kVersion + "; " + invocation.ShellCommand;
  invocation.Arguments = "-c \"" + EncodeQuotedArgument(invocation.ShellCommand) + "\"";
}

}  // namespace tiloma
