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

// Writes the fields into the selected (else the active) script and applies it at once.
void ApplySettingsWindow(App& app);
// Moves the selected script one place up (-1) or down (+1).
void MoveSelectedScript(App& app, int64_t delta);

}  // namespace tiloma
