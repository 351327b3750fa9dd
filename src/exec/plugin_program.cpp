#include "exec/plugin_program.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "exec/child_process.h"
#include "exec/detached_program.h"
#include "exec/shell_command.h"

namespace tiloma {

std::vector<std::string> TerminalCommand(const char* terminal_variable) {
  std::vector<std::string> words;
  std::string_view terminal = terminal_variable ? terminal_variable : "";
  // $TERMINAL may carry options of its own ("kitty --single-instance"); blanks split them.
  size_t i = 0;
  while (i < terminal.size()) {
    while (i < terminal.size() && (terminal[i] == ' ' || terminal[i] == '\t'))
      ++i;
    const size_t start = i;
    while (i < terminal.size() && terminal[i] != ' ' && terminal[i] != '\t')
      ++i;
    if (i > start)
      words.emplace_back(terminal.substr(start, i - start));
  }
  if (words.empty())
    words.push_back("x-terminal-emulator");
  words.push_back("-e");
  return words;
}

std::vector<std::string> PluginCommandLine(const PluginItem& item,
                                           const std::vector<std::string>& terminal) {
  if (item.Program.empty())
    return {};
  std::vector<std::string> command_line;
  if (item.Terminal)
    command_line = terminal;
  // Plugins name their helpers as "~/bin/tool" as often as by a full path.
  std::string program = item.Program.starts_with("~/") ? ExpandHome(item.Program) : item.Program;
  if (item.ShellCommand && FindInSearchPath(program).empty()) {
    // A command line (Argos' bash='notify-send hi'), unless it names a program after all, as
    // a path with blanks in it does.
    command_line.insert(command_line.end(), {"/bin/sh", "-c", item.Program});
    return command_line;
  }
  command_line.push_back(std::move(program));
  command_line.insert(command_line.end(), item.Arguments.begin(), item.Arguments.end());
  return command_line;
}

std::vector<std::string> PluginCommandLine(const PluginItem& item) {
  return PluginCommandLine(item, TerminalCommand(std::getenv("TERMINAL")));
}

std::string MissingTerminal(const PluginItem& item, const std::vector<std::string>& command_line) {
  if (!item.Terminal || item.Program.empty() || command_line.empty())
    return {};
  const std::string& terminal = command_line.front();
  return FindInSearchPath(terminal).empty() ? terminal : std::string();
}

bool StartPluginProgram(const std::vector<std::string>& command_line) {
  if (command_line.empty())
    return false;
  return StartDetachedProgram(
      command_line.front(), std::vector<std::string>(command_line.begin() + 1, command_line.end()));
}

WatchedPrograms::~WatchedPrograms() {
  for (Program& program : running_)
    program.Watch.Reset();  // before the children: no callback runs while they go
}

bool WatchedPrograms::Start(const std::vector<std::string>& command_line,
                            std::function<void()> on_end) {
  if (command_line.empty())
    return false;
  std::string program = FindInSearchPath(command_line.front());
  if (program.empty())
    return false;
  // In our process group, as every click's program: nothing of it is taken for a run's.
  std::unique_ptr<ChildProcess> child = StartChildWithArgs(
      program, std::vector<std::string>(command_line.begin() + 1, command_line.end()), "", true,
      false, ChildStart{false, false});
  if (!child)
    return false;
  const int fd = child->output.fd.Get();
  running_.push_back(Program{std::move(child), FdWatch(), std::move(on_end)});
  auto it = std::prev(running_.end());
  it->Watch = FdWatch(platform_, fd, [this, it] { OnReadable(it); });
  if (!it->Watch.Active()) {
    running_.erase(it);
    return false;
  }
  return true;
}

void WatchedPrograms::OnReadable(std::list<Program>::iterator program) {
  TakeChildOutputLines(*program->Child, [](std::string_view) { return false; });
  if (!program->Child->output.ended)
    return;
  std::function<void()> on_end = std::move(program->OnEnd);
  running_.erase(program);  // unwatches; the child is reaped in the background
  if (on_end)
    on_end();
}

}  // namespace tiloma
