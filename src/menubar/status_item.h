#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/script_entry.h"
#include "menubar/status_menu.h"
#include "platform/platform.h"

namespace tiloma {

struct AppContext;

// The words of a status item besides its script's, its menu's among them: looked up once for
// all the items that are shown together.
struct StatusWords {
  MenuWords Menu;
  std::string Starting;    // the title until the first result
  std::string PausedLine;  // added to the tooltip while paused
};
StatusWords LookUpStatusWords(const StringTable& strings);

// Makes the item's view (or keeps the one it has) and gives it the start look: the stored font,
// its menu, no image, no attention, the tooltip of `shown` and the starting title.
void CreateStatusItem(AppContext& app, ItemView& view, const StatusItemSpec& spec,
                      const MenuSource& menu, const ScriptEntry& shown);
void CreateStatusItem(AppContext& app, ItemView& view, const StatusItemSpec& spec,
                      const MenuSource& menu, const ScriptEntry& shown, const StatusWords& words);
void DestroyStatusItem(ItemView& view);
// While paused (app-wide) every item shows that instead of its script's symbol.
void SetStatusImage(AppContext& app, ItemView& view, std::string_view symbol_name);
void SetStatusTitle(ItemView& view, std::string_view title);
// What a bar block shows beside the title: its short text and colour ("" for none).
void SetStatusFace(ItemView& view, std::string_view short_title, std::string_view color);
void SetStatusFont(ItemView& view, int64_t points);
void SetStatusToolTipText(ItemView& view, std::string_view text);
// The script's name, the pause and (with `with_description`) its description when tooltips
// are on.
void RefreshStatusToolTip(AppContext& app, ItemView& view, const ScriptEntry& script,
                          bool with_description);
// The same with the pause's line looked up already.
void RefreshStatusToolTip(AppContext& app, ItemView& view, const ScriptEntry& script,
                          bool with_description, std::string_view paused_line);
// Asks for the panel's attention while the item's last run failed, when the user wants that,
// and always while a blocklet's last run asked for it (exit 33).
void RefreshStatusAttention(AppContext& app, ItemView& view, const ItemPresentation& shown);
void ReadAttentionOnFailure(AppContext& app);
void SetAttentionOnFailure(AppContext& app, bool wanted);  // and keeps it as a user default

inline constexpr std::string_view kPausedSymbol = "media-playback-pause-symbolic";

}  // namespace tiloma
