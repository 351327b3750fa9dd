#pragma once

#include <cstddef>

namespace tiloma {

// Takes the pages of code and constants that this process has mapped from its executable and
// its libraries out of its memory, and gives the heap's free pages back: a long-running status
// line read most of them once, to start. They stay in the page cache; what the program runs
// from now on maps its pages again at its first call. Only read-only file pages go (relocated
// and written ones, the vDSO and anonymous memory stay), so nothing is lost; on the main thread,
// also the part of its stack below the caller, which the start-up's deepest calls wrote. Returns
// the number of bytes of address space it was applied to.
size_t ReleaseStartUpPages();

}  // namespace tiloma
