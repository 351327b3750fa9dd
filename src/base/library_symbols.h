#pragma once

#include <dlfcn.h>

namespace tiloma {

// Sets `function` to the symbol `name` of a library opened with dlopen; false when it lacks it.
template <typename Function>
bool ResolveSymbol(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace tiloma
