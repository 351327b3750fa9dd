#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tiloma {

struct UserFolders;

inline constexpr std::string_view kAutostartEntryName = "com.vek.Tiloma.desktop";

// $XDG_CONFIG_HOME/autostart and the entry in it.
std::string AutostartFolder(const UserFolders& folders);
std::string AutostartEntryPath(const UserFolders& folders);

// One argument of an Exec line: quoted, with the quoting escapes, "%" doubled for the field
// codes, and then the string escapes of the key file (which are undone first by a reader).
// None for a text a desktop entry cannot carry (not UTF-8, or a zero byte).
std::optional<std::string> QuoteExecArgument(std::string_view argument);

// The whole entry that starts `executable` at login; none when the path cannot be written.
std::optional<std::string> ComposeAutostartEntry(std::string_view executable);

}  // namespace tiloma
