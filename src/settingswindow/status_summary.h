#pragma once

#include <cstdint>
#include <string>

namespace tiloma {

// "999 ms" below a second, else seconds with two decimals: "1.23 s".
std::string FormatRunDuration(int64_t duration_ms);

}  // namespace tiloma
