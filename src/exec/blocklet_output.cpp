#include "exec/blocklet_output.h"

#include <string>

#include "base/shell_quote.h"
#include "base/utf8_text.h"
#include "exec/output_normaliser.h"

namespace tiloma {

bool IsBlockletScript(const ScriptEntry& script) {
  return script.BlockletOutput != 0 && script.PluginOutput == 0;
}

BlockletOutput ParseBlockletOutput(std::string_view text) {
  BlockletOutput out;
  std::string* lines[] = {&out.FullText, &out.ShortText, &out.Color};
  for (std::string* line : lines) {
    const size_t end = text.find('\n');
    *line = std::string(text.substr(0, end));
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  out.Color = HexBlockColor(out.Color);
  return out;
}

BlockFace BlockletFace(const ScriptEntry& script, const BlockletOutput& lines, int64_t exit_code,
                       int64_t error_flag) {
  BlockFace face;
  face.Urgent = exit_code == kBlockletUrgentExit;
  if (error_flag != 0)
    return face;  // the badge says what happened; a colour meant for a good run would not
  // Only a line with something on it: its "--" stand-in would be no shorter text.
  if (!TrimBlanks(lines.ShortText).empty())
    face.ShortText = NormaliseOutput(lines.ShortText, script.CleanOutput, script.EmptyText);
  face.Color = lines.Color;
  return face;
}

void AddBlockletEnvironment(ShellInvocation& invocation, const ScriptEntry& script, int button) {
  std::string exports =
      "export BLOCK_NAME=" + ShellSingleQuoted(script.Name) +
      " BLOCK_INSTANCE= " + "BLOCK_INTERVAL=" +
      (script.Streaming != 0 ? std::string("persist") : std::to_string(script.IntervalSec));
  // A run of the timer must not see the button of an earlier click in the user's shell.
  exports +=
      button != 0 ? " BLOCK_BUTTON=" + std::to_string(button) + "; " : "; unset BLOCK_BUTTON; ";
  invocation.ShellCommand = exports + invocation.ShellCommand;
}

}  // namespace tiloma
