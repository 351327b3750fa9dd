#pragma once

#include <string>
#include <string_view>

namespace tiloma {

enum class UpdateDecision { kNothing, kUpToDate, kUpdateAvailable };

// The response body as text: up to its first zero byte; empty when that is not UTF-8.
std::string UpdateFileText(std::string_view body);

// Reads an update file against the running version. On kUpdateAvailable the announced version
// and the release notes (each kept line and "\n") are replaced; otherwise both stay.
UpdateDecision ReadUpdateFile(std::string_view text, std::string_view running_version,
                              std::string& announced_version, std::string& release_notes);

}  // namespace tiloma
