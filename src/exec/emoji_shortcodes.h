#pragma once

#include <string>
#include <string_view>

namespace tiloma {

// Replaces the GitHub-style shortcodes that plugins use most (":sunny:", ":warning:") by their
// emoji; a shortcode that is not known stays as it is written.
std::string Emojize(std::string_view text);

}  // namespace tiloma
