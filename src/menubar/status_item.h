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

}  // namespace tiloma
