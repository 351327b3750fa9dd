#pragma once

#include <cstdint>
#include <string_view>

namespace tiloma {

struct AppContext;

void CreateStatusItem(AppContext& app);
void DestroyStatusItem(AppContext& app);
void SetStatusImage(AppContext& app, std::string_view symbol_name);
void SetStatusTitle(AppContext& app, std::string_view title);
void SetStatusFont(AppContext& app, int64_t points);
void SetStatusToolTipText(AppContext& app, std::string_view text);
void RefreshStatusToolTip(AppContext& app, bool with_description);
// Asks for the panel's attention while the last run failed, when the user wants that.
void RefreshStatusAttention(AppContext& app);
void ReadAttentionOnFailure(AppContext& app);
void SetAttentionOnFailure(AppContext& app, bool wanted);  // and keeps it as a user default

inline constexpr std::string_view kPausedSymbol = "media-playback-pause-symbolic";

}  // namespace tiloma
