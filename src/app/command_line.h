#pragma once

#include <optional>
#include <string>
#include <vector>

#include "instance/remote_request.h"

namespace tiloma {

// Whether a bar module reads menu command ids and clicks from standard input.
enum class StdinCommands {
  kAuto,  // read it, unless it is i3blocks 1.4's own click stream
  kOn,
  kOff,
};

struct CommandLine {
  bool Terminal = false;  // --terminal: headless platform, titles on standard output
  bool Once = false;      // --once: print the first title and exit
  bool Json = false;      // --json: each title as a JSON object (with --terminal or --once)
  bool I3bar = false;     // --i3bar: a status_command for i3bar and swaybar, a block per item
  // --script N or NAME (with --terminal or --once): show that script only.
  std::optional<std::string> Script;
  // --stdin-commands=on|off|auto: a start that may run in terminal mode.
  StdinCommands Stdin = StdinCommands::kAuto;
  bool StdinGiven = false;
  // --no-attach (with --terminal): run the script here even while the tray shows it.
  bool NoAttach = false;
  bool Help = false;
  bool Version = false;
  // --list-scripts: "position<TAB>name" of each script, for the shell completions.
  bool ListScripts = false;
  // --refresh, --next, --pause, --resume, --switch N, --settings, --quit: sent to the running
  // instance instead of starting one.
  std::optional<RemoteRequest> Remote;
  // --add-plugin FILE: a script for an xbar/Argos plugin file is added and made active first.
  std::optional<std::string> AddPlugin;
  // --import-i3blocks FILE: the blocks of an i3blocks configuration are added as scripts.
  std::optional<std::string> ImportI3blocks;
  // --plugin-folder DIR: the plugin folder of this process (a tray or --i3bar).
  std::optional<std::string> PluginFolder;
};

// None for an unknown or malformed flag; `error` then names it.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string* error);

std::string UsageText();

}  // namespace tiloma
