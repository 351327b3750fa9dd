#include "exec/script_environment.h"

#include <string>

#include "base/utf8_text.h"
#include "build_config.h"
#include "exec/blocklet_output.h"
#include "exec/plugin_folders.h"
#include "exec/plugin_variables.h"

namespace tiloma {
namespace {

bool IsPlainPathByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '.' || c == '_' || c == '-' || c == '+' || c == '~' || c == ',';
}

}  // namespace

std::string PathOfWord(std::string_view word) {
  if (!word.starts_with('\''))
    return ExpandHome(word);
  std::string path;
  bool quoted = false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '\'') {
      quoted = !quoted;
    } else if (!quoted && word[i] == '\\' && i + 1 < word.size()) {
      path += word[++i];  // the \' between quoted runs
    } else {
      path += word[i];
    }
  }
  return path;
}

std::string_view SingleWordCommand(std::string_view command) {
  command = TrimBlanks(command);
  if (command.empty())
    return {};
  if (command.front() == '\'') {
    // 'a'\''b' pieces: quoted runs joined by escaped quotes, nothing else.
    size_t i = 0;
    while (i < command.size()) {
      if (command[i] != '\'')
        return {};
      const size_t close = command.find('\'', i + 1);
      if (close == std::string_view::npos)
        return {};
      i = close + 1;
      if (i == command.size())
        return command;
      if (command.substr(i, 2) != "\\'")
        return {};
      i += 2;
      if (i == command.size())
        return command;
    }
    return {};
  }
  for (char c : command) {
    if (!IsPlainPathByte(c))
      return {};
  }
  return command.find('/') != std::string_view::npos ? command : std::string_view();
}

void AddScriptEnvironment(ShellInvocation& invocation, bool dark_mode, const ScriptEntry& script) {
  const std::string dark = dark_mode ? "true" : "false";
  // The version is digits and dots from the build; nothing here needs quoting.
  std::string exports = "export XBARDarkMode=" + dark + " TILOMA_DARK_MODE=" + dark +
                        " TILOMA_VERSION=" + build::kVersion + "; ";
  if (script.PluginOutput != 0) {
    // BitBar's plugins test BitBarDarkMode for being set at all, so light mode unsets it.
    exports += dark_mode ? "export BitBarDarkMode=1; " : "unset BitBarDarkMode; ";
    exports += std::string("export BitBar=1 SWIFTBAR=1 SWIFTBAR_VERSION=") + build::kVersion +
               " OS_APPEARANCE=" + (dark_mode ? "Dark" : "Light") +
               " ARGOS_VERSION=2 ARGOS_MENU_OPEN=false; ";
    if (std::string_view path = SingleWordCommand(script.Command); !path.empty()) {
      // xbar's variables: the defaults the plugin declares, the values stored beside it. They
      // go into the environment, never into the command line, which every user can read.
      for (const PluginVariable& variable : PluginVariablesOf(PathOfWord(path)))
        invocation.Environment.push_back(variable.Name + "=" + variable.Value);
      const PluginFolders folders = MakePluginFolders(PathOfWord(path));
      if (!folders.Cache.empty())
        invocation.Environment.push_back("SWIFTBAR_PLUGIN_CACHE_PATH=" + folders.Cache);
      if (!folders.Data.empty())
        invocation.Environment.push_back("SWIFTBAR_PLUGIN_DATA_PATH=" + folders.Data);
      // The word is shell syntax already; the folder is cut off by the shell, no child needed.
      exports +=
          "SWIFTBAR_PLUGIN_PATH=" + std::string(path) +
          "; export SWIFTBAR_PLUGIN_PATH SWIFTBAR_PLUGINS_PATH=\"${SWIFTBAR_PLUGIN_PATH%/*}\"; ";
    }
  }
  invocation.ShellCommand = exports + invocation.ShellCommand;
  invocation.Arguments = "-c \"" + EncodeQuotedArgument(invocation.ShellCommand) + "\"";
}

std::optional<ShellInvocation> ComposeScriptInvocation(const ScriptEntry& script, bool dark_mode,
                                                       int button) {
  std::optional<ShellInvocation> invocation =
      ComposeShellInvocation(script, ComposeWorkingDirectory(script.WorkDir));
  if (!invocation)
    return std::nullopt;
  if (IsBlockletScript(script))
    AddBlockletEnvironment(*invocation, script, button);
  AddScriptEnvironment(*invocation, dark_mode, script);
  return invocation;
}

}  // namespace tiloma
