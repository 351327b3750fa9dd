#pragma once

#include <string>
#include <string_view>

namespace tiloma {

struct AnsiText {
  std::string Plain;   // the text without its escape sequences
  std::string Markup;  // Pango markup with the colours and weights asked for; empty if none
};

// Reads the SGR sequences (ESC [ ... m) of a plugin's text: colours 30-37, 90-97, 38;5;N and
// 38;2;R;G;B (and the same for backgrounds), bold, italic, underline and their resets. Every
// other escape sequence is dropped. Markup is only made where a style is in effect, so a text
// without colours has none.
AnsiText ReadAnsi(std::string_view text);

// The text with &, <, >, ' and " written as Pango markup entities.
std::string EscapeMarkup(std::string_view text);

}  // namespace tiloma
