#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tiloma {

// Copies `pattern` with "%yyyy", "%yy", "%mm", "%dd", "%hh", "%ii" and "%ss" replaced by the
// local time's fields; a "%" that starts no token stays.
std::string FormatLocalTime(std::string_view pattern);
// The same for a given broken-down time.
std::string FormatTime(std::string_view pattern, const std::tm& time);

}  // namespace tiloma
