#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/script_entry.h"

namespace tiloma {

// One invocation of the shell for one run.
struct ShellInvocation {
  std::string Program = "/bin/sh";
  std::string ShellCommand;      // the command line the shell runs with -c
  std::string Arguments;         // `-c "..."`: splits into exactly -c and ShellCommand
  std::string WorkingDirectory;  // empty: the child keeps the program's current directory
  // "NAME=value" each, set in the shell's environment over ours.
  std::vector<std::string> Environment;
};

// The user's home folder, always ending in "/": $HOME when it is absolute, else the password
// database entry.
std::string HomeFolder();

// Trims spaces, then expands a leading "~" or "~/" to the home folder; "~user" and a "~"
// elsewhere stay as they are.
std::string ExpandHome(std::string_view text);

// `WorkDir` after ExpandHome, or empty when that does not name an existing directory.
std::string ComposeWorkingDirectory(std::string_view work_dir);

// The shell invocation of a script, with an already composed working directory; none when the
// trimmed Command is empty.
std::optional<ShellInvocation> ComposeShellInvocation(const ScriptEntry& script,
                                                      std::string working_directory);
std::optional<ShellInvocation> ComposeShellInvocation(const ScriptEntry& script);

// Writes `text` so that SplitArgumentString reads it back as one argument inside quotes (the
// quotes themselves are not added).
std::string EncodeQuotedArgument(std::string_view text);

// Splits an argument string by the quoting rules of the child-process facility: spaces, tabs
// and line feeds separate, double quotes group, backslashes escape only before a quote.
std::vector<std::string> SplitArgumentString(std::string_view bytes);

}  // namespace tiloma
