#pragma once

#include <cstdint>

namespace tiloma {

// A registered thread of the thread facility (exec/thread_facility.h); 0 is "none".
using ThreadHandle = uint64_t;
inline constexpr ThreadHandle kNoThread = 0;

}  // namespace tiloma
