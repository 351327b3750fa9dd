#pragma once

#include <cstdio>
#include <set>
#include <string>

namespace tiloma {

// Writes "tiloma: TOPIC: LINE" to standard error the first time `key` is in `noticed`: what a
// rescan finds again is not said again.
inline void NoticeOnce(std::set<std::string>& noticed, const char* topic, const std::string& key,
                       const std::string& line) {
  if (noticed.insert(key).second)
    std::fprintf(stderr, "tiloma: %s: %s\n", topic, line.c_str());
}

}  // namespace tiloma
