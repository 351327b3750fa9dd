#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/block_face.h"
#include "exec/shell_command.h"

namespace tiloma {

// A blocklet (a script written for i3blocks) prints up to three lines: the full text, the short
// text and the colour. The rest is not read.
inline constexpr size_t kBlockletLines = 3;
// i3blocks' exit status for "this block wants attention": shown as usual, marked urgent.
inline constexpr int64_t kBlockletUrgentExit = 33;

struct BlockletOutput {
  std::string FullText;
  std::string ShortText;
  std::string Color;  // validated (HexBlockColor); "" when the third line is none
};

// A blocklet's output is read as such unless the script is a plugin: its menu format wins.
bool IsBlockletScript(const ScriptEntry& script);

// `text` is the run's lines joined by line feeds, empty lines kept, as the worker collects a
// blocklet's output.
BlockletOutput ParseBlockletOutput(std::string_view text);

// What a finished run of a blocklet shows beside its title: the short text (cleaned as the
// title is; "" when the line is blank) and the colour, both only after a run that did not fail,
// and urgency for exit 33.
BlockFace BlockletFace(const ScriptEntry& script, const BlockletOutput& lines, int64_t exit_code,
                       int64_t error_flag);

// The variables i3blocks sets for a blocklet, ahead of its command line: BLOCK_NAME (the
// script's name), BLOCK_INSTANCE (empty: a script has no instance of its own), BLOCK_INTERVAL
// (its seconds, or "persist" for a streaming script) and, for a run a click caused,
// BLOCK_BUTTON (1 left, 2 middle, 3 right, 4 and 5 the wheel). `button` 0: no click. Call it
// before AddScriptEnvironment, which composes the shell's arguments.
void AddBlockletEnvironment(ShellInvocation& invocation, const ScriptEntry& script, int button);

}  // namespace tiloma
