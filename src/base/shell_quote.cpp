/*
 * Quotes text for the shell: it's becomes 'it'\''s', and nothing inside is expanded.
 */
#include "base/shell_quote.h"

namespace tiloma {

std::string ShellSingleQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else if (c != '\0')
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace tiloma
