#pragma once

#include <cstdint>

// The numbers that name the program's windows, timers and menu items.
namespace tiloma {

// The hidden main window: while it exists the items' timers run.
inline constexpr int kHiddenMainWindow = 0;
inline constexpr int kSettingsWindow = 1;
// The variables of one plugin: a text field, check box or pop-up for each.
inline constexpr int kPluginVariablesWindow = 2;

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
// Not in the menu: the bar's and the status item's wheel turned up.
inline constexpr int64_t kMenuRunPrevious = 17;
// A script's own panel item: turns its PanelItem off ("Remove from Panel").
inline constexpr int64_t kMenuRemoveFromPanel = 18;
// The plugin folder: open it (creating it when missing), and turn a folder plugin's item off.
inline constexpr int64_t kMenuOpenPluginFolder = 19;
inline constexpr int64_t kMenuDisablePlugin = 20;
// The item's plugin declares variables: opens their window ("Plugin Variables...").
inline constexpr int64_t kMenuPluginVariables = 21;
inline constexpr int64_t kMenuMoreScripts = 101;
// Heads the program's own items while a plugin's items come first (disabled).
inline constexpr int64_t kMenuOwnItemsHeader = 102;
inline constexpr int64_t kMenuFirstScript = 1000;
inline constexpr int64_t kMenuMaxScripts = 16;
// A plugin script's own menu items: 20000 + the item's position in its output (0 to 499),
// far from the script ids, which the terminal mode counts on up from 1000.
inline constexpr int64_t kMenuFirstPluginItem = 20000;
inline constexpr int64_t kMenuPluginItemCount = 500;
// The "Plugins" submenu: a folder plugin's check item is 21000 + its place in the listing, a
// file to make executable 22000 + its place.
inline constexpr int64_t kMenuFirstFolderPlugin = 21000;
inline constexpr int64_t kMenuFirstMakeExecutable = 22000;
inline constexpr int64_t kMenuFolderEntryCount = 1000;

// The status item's font sizes, the font pop-up's items 0 to 3.
inline constexpr int64_t kMinFontSizePt = 10;
inline constexpr int64_t kMaxFontSizePt = 13;

}  // namespace tiloma
