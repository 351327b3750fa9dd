#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/plugin_menu.h"
#include "exec/child_process.h"
#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// The terminal a click's program runs in: $TERMINAL (split at blanks), else
// x-terminal-emulator, followed by "-e".
std::vector<std::string> TerminalCommand(const char* terminal_variable);

// The argument vector a click on `item` starts: its program ("~/" expanded) and its
// parameters, or "/bin/sh -c" and its command line, behind `terminal` unless the item says
// terminal=false. Empty when the item names no program. The second form takes the terminal
// from the environment.
std::vector<std::string> PluginCommandLine(const PluginItem& item,
                                           const std::vector<std::string>& terminal);
std::vector<std::string> PluginCommandLine(const PluginItem& item);

// The terminal program a click's command line starts in when no such program is found (its
// name as the command line has it); empty when the item needs no terminal or it is there.
std::string MissingTerminal(const PluginItem& item, const std::vector<std::string>& command_line);

// Starts a click's program directly (no shell reads the arguments) as a process of its own,
// which nothing waits for. False when the program is not found or cannot be started.
bool StartPluginProgram(const std::vector<std::string>& command_line);

// Programs started by clicks that refresh the script when they are done: each one's standard
// output is watched by the main loop, and its end (the program exited, or closed the stream
// to go on in the background) calls `on_end` on the main thread. What they print is read and
// dropped. Destroying the set stops watching; the programs go on and are reaped.
class WatchedPrograms {
 public:
  explicit WatchedPrograms(Platform& platform) : platform_(platform) {}
  ~WatchedPrograms();
  WatchedPrograms(const WatchedPrograms&) = delete;
  WatchedPrograms& operator=(const WatchedPrograms&) = delete;

  bool Start(const std::vector<std::string>& command_line, std::function<void()> on_end);
  size_t Running() const { return running_.size(); }

 private:
  struct Program {
    std::unique_ptr<ChildProcess> Child;
    FdWatch Watch;
    std::function<void()> OnEnd;
  };
  void OnReadable(std::list<Program>::iterator program);

  Platform& platform_;
  std::list<Program> running_;
};

}  // namespace tiloma
