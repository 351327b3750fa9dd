#pragma once

#include <cstdint>
#include <string>

namespace tiloma {

struct App;

inline constexpr int kHiddenMainWindow = 0;
inline constexpr int kRefreshTimer = 1;
inline constexpr int kSettingsWindow = 1;
inline constexpr int kScriptTable = 0;
inline constexpr int kIconPresetPopup = 21;
inline constexpr int kStatusSummaryText = 41;

void OpenSettingsWindow(App& app);                      // menu command 7
void UpdateSettingsControlStates(App& app);             // before each wait for an event
void HandleSettingsControl(App& app, int64_t control);  // control events
void HideSettingsWindow(App& app);                      // also the close button
void PopulateSettingsWindow(App& app, int64_t index);
void FillScriptTable(App& app, int64_t row_to_select);
std::string ComposeStatusSummary(App& app);

}  // namespace tiloma
