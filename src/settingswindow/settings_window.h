#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/ids.h"
#include "base/state_change.h"

namespace tiloma {

struct AppContext;

inline constexpr int kScriptTable = 0;
inline constexpr int kIconPresetPopup = 21;
inline constexpr int kStatusSummaryText = 41;

void OpenSettingsWindow(AppContext& app);           // menu command 7
void UpdateSettingsControlStates(AppContext& app);  // before each wait for an event
// What a control event does to the settings; the change is for ApplyStateChange.
std::optional<StateChange> RunSettingsControl(AppContext& app, int64_t control);
void HideSettingsWindow(AppContext& app);  // also the close button
void PopulateSettingsWindow(AppContext& app, int64_t index);
void FillScriptTable(AppContext& app, int64_t row_to_select);
// Gives the icon pop-up the current preset images and selects `selected` (else the first).
void RefillIconChoice(AppContext& app, int64_t selected);
std::string ComposeStatusSummary(AppContext& app);

// Writes the fields into the selected (else the active) script and makes it active.
std::optional<StateChange> ReadSettingsWindow(AppContext& app);

}  // namespace tiloma
