#pragma once

#include <curl/curl.h>

namespace tiloma {

// libcurl, loaded the first time an update check needs it: its TLS stack is most of what the
// program would otherwise map at start, and most sessions never check for updates.
struct CurlLibrary {
  CURLcode (*GlobalInit)(long flags) = nullptr;
  CURL* (*EasyInit)() = nullptr;
  CURLcode (*EasySetopt)(CURL* easy, CURLoption option, ...) = nullptr;
  CURLcode (*EasyPerform)(CURL* easy) = nullptr;
  void (*EasyCleanup)(CURL* easy) = nullptr;
};

// The loaded and initialised library, or none when it cannot be loaded.
const CurlLibrary* LoadCurlLibrary();

}  // namespace tiloma
