#pragma once

#include <cstdint>
#include <string_view>

namespace tiloma {

struct App;

// Menu item ids; choosing an item queues a menu command with its id.
inline constexpr int64_t kMenuUpdatedLine = 1;
inline constexpr int64_t kMenuRunNext = 3;
inline constexpr int64_t kMenuCopyOutput = 4;
inline constexpr int64_t kMenuPauseResume = 5;
inline constexpr int64_t kMenuRefreshNow = 6;
inline constexpr int64_t kMenuSettings = 7;
inline constexpr int64_t kMenuExport = 8;
inline constexpr int64_t kMenuImport = 9;
inline constexpr int64_t kMenuAbout = 10;
inline constexpr int64_t kMenuDonate = 11;
inline constexpr int64_t kMenuStartAtLogin = 12;
inline constexpr int64_t kMenuFeedback = 13;
inline constexpr int64_t kMenuCheckUpdates = 14;
inline constexpr int64_t kMenuQuit = 15;
inline constexpr int64_t kMenuMoreScripts = 101;
inline constexpr int64_t kMenuFirstScript = 1000;
inline constexpr int64_t kMenuMaxScripts = 16;

// Builds the status menu from the script list and attaches it to the status item.
void BuildStatusMenu(App& app);
void SetStatusMenuItemText(App& app, int64_t id, std::string_view text);
void SetStatusMenuItemCheck(App& app, int64_t id, bool checked);

}  // namespace tiloma
