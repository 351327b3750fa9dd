/*
 * Loads libcurl at run time on the first call and hands out one shared table of its functions, or
 * null if the library, a symbol or its initialisation fails.
 */
#include "update/curl_library.h"

#include <dlfcn.h>

#include <mutex>

#include "base/library_symbols.h"

namespace tiloma {

const CurlLibrary* LoadCurlLibrary() {
  static std::once_flag once;
  static CurlLibrary curl;
  static bool loaded = false;
  // Callers arriving at the same time wait here until the table is complete. A failure is
  // remembered too: later calls do not try again.
  std::call_once(once, [] {
    // Never unloaded: libcurl keeps global state for the life of the process.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
      return;
    // Stops at the first missing symbol; GlobalInit comes last because it is called through the
    // pointer resolved first.
    loaded = ResolveSymbol(library, "curl_global_init", curl.GlobalInit) &&
             ResolveSymbol(library, "curl_easy_init", curl.EasyInit) &&
             ResolveSymbol(library, "curl_easy_setopt", curl.EasySetopt) &&
             ResolveSymbol(library, "curl_easy_perform", curl.EasyPerform) &&
             ResolveSymbol(library, "curl_easy_cleanup", curl.EasyCleanup) &&
             curl.GlobalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return loaded ? &curl : nullptr;
}

}  // namespace tiloma
