#pragma once

#include <cstdint>
#include <string_view>

namespace tiloma {

struct App;

void CreateStatusItem(App& app);
void DestroyStatusItem(App& app);
void SetStatusImage(App& app, std::string_view symbol_name);
void SetStatusTitle(App& app, std::string_view title);
void SetStatusFont(App& app, int64_t points);
void SetStatusToolTipText(App& app, std::string_view text);
void RefreshStatusToolTip(App& app, bool with_description);

}  // namespace tiloma
