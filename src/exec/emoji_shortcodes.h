#pragma once

#include <string>
#include <string_view>

namespace tiloma {

// Replaces GitHub's emoji shortcodes (":sunny:", ":warning:", the full gemoji table) by their
// emoji; a shortcode that is not known stays as it is written.
std::string Emojize(std::string_view text);

}  // namespace tiloma
