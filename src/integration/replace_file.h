#pragma once

#include <string>
#include <string_view>

namespace tiloma {

// Writes `content` to a temporary file beside `path` and renames it over `path`, so a reader
// (or a session starting login items) sees the old file or the whole new one, never half.
bool ReplaceFileAtomically(const std::string& path, std::string_view content, unsigned mode);

// Makes the folder with 0700 when it is missing, its missing parents too. True when a folder
// is there afterwards; false when something else stands at the path or it cannot be made.
bool EnsurePrivateFolder(const std::string& path);

}  // namespace tiloma
