#pragma once

#include <string>
#include <string_view>

namespace tiloma {

// The text as a JSON string, quotes included. Control characters are escaped; bytes that are
// not UTF-8 become U+FFFD, so every line is valid JSON whatever a script prints.
std::string JsonString(std::string_view text);

}  // namespace tiloma
