/*
 * Turns the program's arguments into a CommandLine, or into no value and one message. A first pass
 * reads the arguments from left to right and stops at the first malformed one. The checks after it
 * refuse options that do not go together, and they run in a fixed order, so a line with several
 * conflicts gets the message of the first check that matches. Some later checks rely on what
 * earlier ones have already refused. Nothing is started or sent here: the caller acts on the
 * returned fields.
 */
#include "app/command_line.h"

#include <array>
#include <utility>

namespace tiloma {
namespace {

// Flags that stand alone and need no value; --switch is parsed separately because it carries a
// number. The array size has to match the rows: a spare element would hold an empty flag, which an
// empty argument would then match.
constexpr std::array<std::pair<std::string_view, RemoteCommand>, 6> kRemoteFlags = {{
    {"--refresh", RemoteCommand::kRefresh},
    {"--next", RemoteCommand::kNext},
    {"--pause", RemoteCommand::kPause},
    {"--resume", RemoteCommand::kResume},
    {"--settings", RemoteCommand::kSettings},
    {"--quit", RemoteCommand::kQuit},
}};

// Compares the whole argument, so "--next=1" matches nothing here and ends as an unknown option.
std::optional<RemoteCommand> RemoteFlag(std::string_view arg) {
  for (const auto& [flag, command] : kRemoteFlags) {
    if (arg == flag)
      return command;
  }
  return std::nullopt;
}

// Returns nullopt_t so that a caller can store the message and leave in one return statement. With
// a null `error` the text is dropped and the parse still fails.
std::nullopt_t Fail(std::string* error, std::string text) {
  if (error)
    *error = std::move(text);
  return std::nullopt;
}

}  // namespace

// `args` must not hold the program's own name, since the first element is parsed as an option like
// the rest. When a flag with a value is repeated, the last one wins: "--script 1 --script 2"
// leaves "2". `error` is written only on failure.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string* error) {
  CommandLine line;
  // Counted apart because line.Remote keeps only the last request. "--pause --quit" leaves kQuit
  // there, and just the count of 2 shows that another came before it. The same flag given twice
  // counts as 2 as well.
  int remote_flags = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--terminal") {
      line.Terminal = true;
    } else if (arg == "--once") {
      line.Once = true;
    } else if (arg == "--json") {
      line.Json = true;
    } else if (arg == "--i3bar") {
      // The "=" is part of the prefix, so a longer word such as "--scripts" is not taken for this
      // flag. The other flags with a value follow the same pattern of two spellings.
      line.I3bar = true;
    } else if (arg == "--script" || arg.starts_with("--script=")) {
      if (arg == "--script") {
        // Tested before ++i, which would otherwise step past the end. The next argument is taken
        // as the value whatever it looks like: "--script --once" asks for a script named "--once".
        if (i + 1 == args.size())
          return Fail(error, "--script needs a script number or name");
        line.Script = args[++i];
      } else {
        // sizeof counts the literal's closing null, hence the - 1: "--script=" gives 10 - 1 = 9,
        // and "--script=3" leaves "3".
        line.Script = arg.substr(sizeof("--script=") - 1);
      }
      // Catches both spellings, "--script=" and an empty separate argument, so a Script that is
      // set is never empty.
      if (line.Script->empty())
        return Fail(error, "--script needs a script number or name");
    } else if (arg == "--stdin-commands" || arg.starts_with("--stdin-commands=")) {
      std::string value;
      if (arg == "--stdin-commands") {
        if (i + 1 == args.size())
          return Fail(error, "--stdin-commands needs on, off or auto");
        value = args[++i];
      } else {
        value = arg.substr(sizeof("--stdin-commands=") - 1);
      }
      if (value == "on") {
        line.Stdin = StdinCommands::kOn;
      } else if (value == "off") {
        line.Stdin = StdinCommands::kOff;
      } else if (value == "auto") {
        line.Stdin = StdinCommands::kAuto;
      } else {
        return Fail(error, "--stdin-commands takes on, off or auto, not '" + value + "'");
      }
      // Tells an explicit "auto" from the default, which has the same Stdin value. The checks
      // below refuse the flag for having been given, whatever its value.
      line.StdinGiven = true;
    } else if (arg == "--no-attach") {
      line.NoAttach = true;
    } else if (arg == "--help" || arg == "-h") {
      line.Help = true;
    } else if (arg == "--version" || arg == "-V") {
      line.Version = true;
    } else if (arg == "--list-scripts") {
      line.ListScripts = true;
    } else if (auto command = RemoteFlag(arg)) {
      // The 0 fills the place where --switch puts its script number.
      line.Remote = RemoteRequest{*command, 0};
      ++remote_flags;
    } else if (arg == "--switch" || arg.starts_with("--switch=")) {
      std::string number;
      if (arg == "--switch") {
        if (i + 1 == args.size())
          return Fail(error, "--switch needs a script number");
        number = args[++i];
      } else {
        number = arg.substr(sizeof("--switch=") - 1);
      }
      // The number stays counted from 1 as typed. Only its form and range can be judged here, as
      // the script list is not known; SwitchToScriptNumber in the event loop compares a number
      // with the list and subtracts 1.
      auto parsed = ParseScriptNumber(number);
      if (!parsed) {
        return Fail(error, "'" + number + "' is not a script number (1 to " +
                               std::to_string(kMaxScriptNumber) + ")");
      }
      line.Remote = RemoteRequest{RemoteCommand::kSwitch, *parsed};
      ++remote_flags;
    } else if (arg == "--add-plugin" || arg.starts_with("--add-plugin=")) {
      if (arg == "--add-plugin") {
        if (i + 1 == args.size())
          return Fail(error, "--add-plugin needs a plugin file");
        line.AddPlugin = args[++i];
      } else {
        line.AddPlugin = arg.substr(sizeof("--add-plugin=") - 1);
      }
      if (line.AddPlugin->empty())
        return Fail(error, "--add-plugin needs a plugin file");
    } else if (arg == "--import-i3blocks" || arg.starts_with("--import-i3blocks=")) {
      if (arg == "--import-i3blocks") {
        if (i + 1 == args.size())
          return Fail(error, "--import-i3blocks needs an i3blocks configuration file");
        line.ImportI3blocks = args[++i];
      } else {
        line.ImportI3blocks = arg.substr(sizeof("--import-i3blocks=") - 1);
      }
      if (line.ImportI3blocks->empty())
        return Fail(error, "--import-i3blocks needs an i3blocks configuration file");
    } else if (arg == "--plugin-folder" || arg.starts_with("--plugin-folder=")) {
      if (arg == "--plugin-folder") {
        if (i + 1 == args.size())
          return Fail(error, "--plugin-folder needs a folder");
        line.PluginFolder = args[++i];
      } else {
        line.PluginFolder = arg.substr(sizeof("--plugin-folder=") - 1);
      }
      if (line.PluginFolder->empty())
        return Fail(error, "--plugin-folder needs a folder");
    } else {
      // Words without dashes end here too, as do flags without a value that are given one, such as
      // "--json=1".
      return Fail(error, "unknown option '" + arg + "'");
    }
  }
  // Comes first among the checks, as the later ones look at line.Remote, which stands for a single
  // request. Help and Version appear in none of the checks, so neither causes a conflict of its
  // own.
  if (remote_flags > 1)
    return Fail(error, "give one remote command at a time");
  if (line.ImportI3blocks &&
      (line.Remote || line.AddPlugin || line.Terminal || line.Once || line.Json || line.Script ||
       line.StdinGiven || line.ListScripts || line.I3bar))
    return Fail(error, "--import-i3blocks takes no other option");
  // PluginFolder is left out of this list on purpose of the check below, which accepts it with
  // --i3bar.
  if (line.I3bar && (line.Remote || line.Terminal || line.Once || line.Json || line.Script ||
                     line.StdinGiven || line.AddPlugin || line.ListScripts || line.NoAttach))
    return Fail(error, "--i3bar is a status line of its own; it takes no other option");
  // --no-attach need not be listed: with --terminal refused here, it fails further down for lack
  // of it. --i3bar with --list-scripts was already refused above.
  if (line.ListScripts && (line.Remote || line.AddPlugin || line.Terminal || line.Once ||
                           line.Json || line.Script || line.StdinGiven || line.PluginFolder))
    return Fail(error, "--list-scripts takes no other option");
  // --json and --script pass this check but not the later ones, because both need --terminal or
  // --once, which are refused here.
  if (line.PluginFolder && (line.Remote || line.Terminal || line.Once || line.AddPlugin))
    return Fail(error,
                "--plugin-folder goes with a tray or --i3bar, which show the folder's plugins");
  // Has to precede the general remote check, which does not look at AddPlugin.
  if (line.Remote && line.AddPlugin)
    return Fail(error, "--add-plugin starts or updates Tiloma; it takes no remote command");
  // --refresh --script S: the items of that script only.
  const bool refresh_one = line.Remote && line.Remote->Command == RemoteCommand::kRefresh;
  // --script is excused for --refresh alone: "--refresh --script 2" goes on, while "--next
  // --script 2" fails here.
  if (line.Remote &&
      (line.Terminal || line.Once || line.Json || (line.Script && !refresh_one) || line.StdinGiven))
    return Fail(error, "a remote command goes to the running instance; it takes no other option");
  if (refresh_one && line.Script) {
    // A remote command carries nothing else, so the request is the whole command line.
    CommandLine refresh;
    // The script's name or number travels inside the request, so Script itself stays unset in the
    // result. For "--refresh --script 2" that is kRefresh with Remote->Script "2". Returning from
    // this branch also keeps the request away from the --script check below, which would refuse it
    // for having neither --terminal nor --once.
    refresh.Remote = line.Remote;
    refresh.Remote->Script = *line.Script;
    return refresh;
  }
  if (line.Json && !line.Terminal && !line.Once)
    return Fail(error, "--json goes with --terminal or --once");
  if (line.Script && !line.Terminal && !line.Once)
    return Fail(error, "--script goes with --terminal or --once");
  if (line.NoAttach && !line.Terminal)
    return Fail(error, "--no-attach goes with --terminal");
  // Without --terminal the flag is still accepted, unlike --json, because a plain start may also
  // run in terminal mode.
  if (line.StdinGiven && line.Once)
    return Fail(error, "--once reads no standard input; it takes no --stdin-commands");
  return line;
}

// The adjacent literals join into one string that already ends in a newline. The text is kept by
// hand: a flag added to ParseCommandLine has to be added here too, and the menu command ids are
// typed in as digits, so they do not follow a change of the kMenu constants.
std::string UsageText() {
  // Every line fits a terminal of 80 columns: a wider one wraps its last word onto a line of
  // its own.
  return "Usage: tiloma [--add-plugin FILE] [--terminal | --once] [--json]\n"
         "              [--plugin-folder DIR]\n"
         "              [--script N|NAME] [--stdin-commands on|off|auto] [--no-attach]\n"
         "       tiloma --refresh | --next | --pause | --resume | --settings | --quit\n"
         "       tiloma --switch N | --refresh --script N|NAME | --i3bar\n"
         "       tiloma --import-i3blocks FILE | --list-scripts\n"
         "Shows the output of your active script in the panel, refreshed on its interval.\n"
         "\n"
         "  --terminal   a bar module: print each title as a line on standard output and\n"
         "               read menu command ids (6 refresh, 3 next script, 5 pause/resume,\n"
         "               7 settings, 1000+N script N+1, 15 quit) or i3bar click events\n"
         "               (button 1 refresh, 2 settings, 3 next) from standard input;\n"
         "               it ends when its standard output is closed\n"
         "  --stdin-commands on|off|auto\n"
         "               read those from standard input (on), never (off), or unless it\n"
         "               is i3blocks 1.4's own click stream, kept for the other blocks\n"
         "               (auto, the default)\n"
         "  --i3bar      a status_command for i3bar and swaybar: a block for the active\n"
         "               script and one for each script shown as its own panel item;\n"
         "               a click: 1 refresh, 2 settings, 3 next script (the first block)\n"
         "  --json       with --terminal or --once: print each title as a JSON object\n"
         "               (text, tooltip, class, percentage) for a bar module\n"
         "  --script S   with --terminal or --once: show script S only (a number, from 1,\n"
         "               or a name); next and switch leave it alone\n"
         "  --no-attach  with --terminal: run the script here even while the tray shows\n"
         "               it (by default the module then shows the tray's runs of it)\n"
         "  --once       print the first title of the active script and exit (status 1\n"
         "               when the script failed or timed out)\n"
         "  --add-plugin FILE\n"
         "               add a script for an xbar/Argos plugin file (its menu after ---)\n"
         "               and make it active, then return: a running Tiloma shows it at\n"
         "               once; with none, the tray is started in a graphical session\n"
         "  --import-i3blocks FILE\n"
         "               add a script for each block of an i3blocks configuration (a\n"
         "               blocklet with an item of its own) and return\n"
         "  --plugin-folder DIR\n"
         "               show the plugins of DIR (an xbar, SwiftBar or Argos folder)\n"
         "               instead of ~/.config/Tiloma/plugins/ or the PluginFolder\n"
         "               setting\n"
         "  --list-scripts\n"
         "               print the scripts, one \"position<TAB>name\" a line (the built-in\n"
         "               ones in your language while there is no settings file)\n"
         "  --help       show this help\n"
         "  --version    show the version\n"
         "\n"
         "Remote commands for every running instance, the tray and the bar modules\n"
         "(exit 1 when none runs; --settings goes to the tray):\n"
         "  --refresh    run every item's script now; with --script S, the items of\n"
         "               script S only (a number, from 1, or a name)\n"
         "  --next       switch to the next script\n"
         "  --pause      pause auto-refresh         --resume   resume it\n"
         "  --switch N   make script N (as the menu counts them, from 1) active\n"
         "  --settings   open the settings window\n"
         "  --quit       quit them\n"
         "\n"
         "A second plain start while the tray runs opens the tray's settings window.\n"
         "Settings live in $XDG_CONFIG_HOME/Tiloma/settings.scrp (~/.config/Tiloma/).\n";
}

}  // namespace tiloma
