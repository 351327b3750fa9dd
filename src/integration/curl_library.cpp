/*
 * Loads libcurl at run time, on the first call, and hands out one process-wide table of its
 * functions. Callers get the table whole and initialised, or null, and a failed attempt is not
 * repeated.
 */
#include "integration/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace tiloma {
namespace {

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace

const CurlLibrary* LoadCurlLibrary() {
  static std::once_flag once;
  static CurlLibrary curl;
  static bool loaded = false;
  std::call_once(once, [] {
    // Never unloaded: libcurl keeps global state for the life of the process.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
      return;
    // The chain stops at the first missing symbol, so curl_global_init runs just when all five
    // names resolved.
    loaded = Resolve(library, "curl_global_init", curl.GlobalInit) &&
             Resolve(library, "curl_easy_init", curl.EasyInit) &&
             Resolve(library, "curl_easy_setopt", curl.EasySetopt) &&
             Resolve(library, "curl_easy_perform", curl.EasyPerform) &&
             Resolve(library, "curl_easy_cleanup", curl.EasyCleanup) &&
             curl.GlobalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return loaded ? &curl : nullptr;
}

}  // namespace tiloma
