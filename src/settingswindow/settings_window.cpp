/*
 * Moves script settings between the shared application state and the controls of the settings
 * window. Populating copies one script out of the state under the state lock, releases the lock
 * and then writes the controls. Reading goes the other way: it collects the control values first
 * and stores them under the lock in one step. Both directions walk the same field table, where
 * each field's control kind decides how it is shown and read. The controls have to exist before
 * the window is populated, and hiding keeps them, so opening the window again only refills them.
 */
#include "settingswindow/settings_window.h"

#include <algorithm>
#include <mutex>

#include "base/script_fields.h"
#include "base/utf8_text.h"
#include "context/app_context.h"
#include "context/script_ops.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "menubar/symbol_images.h"
#include "settingswindow/appearance_refresh.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/variables_window.h"
#include "settingswindow/window_placement.h"

namespace tiloma {
namespace {

// The index is a copy that can be out of date once the lock is released, so users check it against
// the list again: PopulateSettingsWindow falls back to 0 and ReadSettingsWindow clamps it.
int64_t ActiveIndexOf(AppState& state) {
  std::lock_guard lock(state.StateLock);
  return state.ActiveIndex;
}

void CentreUnderMouse(AppContext& app) {
  int64_t desktop = DesktopUnderMouse(app);
  if (desktop >= 0)
    CentreSettingsWindowOn(app, desktop);
}

void CreateSettingsControls(AppContext& app) {
  for (const ControlSpec& spec :
       SettingsControlSpecs(app.strings, app.images.IconPresetList, ComposeStatusSummary(app))) {
    app.platform.CreateControl(kSettingsWindow, spec);
    // Only a starting position: OpenSettingsWindow populates the window after creating the
    // controls, which selects the stored size instead.
    if (spec.Number == kFontSizePopup && spec.Kind == ControlKind::kPopup)
      app.platform.SetControlValue(kFontSizePopup, kLastFontSizeIndex);
  }
}

// The preset to select and the custom-symbol text for a stored symbol name: a preset's name
// (other than the first, "(none)") selects that preset; any other name goes into the field.
void ShowSymbolChoice(AppContext& app, std::string_view symbol_name) {
  std::string s = TrimSpaces(symbol_name);
  const std::vector<IconPreset>& presets = app.images.IconPresetList;
  auto first_match = std::find_if(presets.begin(), presets.end(),
                                  [&](const IconPreset& p) { return p.SymbolName == s; });
  // A match on the first preset does not count, so its index 0 can mean "no preset" both here and
  // in ReadSymbolChoice.
  bool is_preset = first_match != presets.end() && first_match != presets.begin();
  if (s.empty() || is_preset) {
    // An empty name may match no preset at all and then selects 0; a match on the fourth preset
    // gives index 3.
    int64_t index = first_match == presets.end() ? 0 : first_match - presets.begin();
    app.platform.SetControlValue(kIconPresetPopup, index);
    // The field must be emptied, because ReadSymbolChoice prefers its text to the pop-up: leftover
    // text would override the preset just selected.
    app.platform.SetControlText(kCustomSymbolField, "");
  } else {
    app.platform.SetControlValue(kIconPresetPopup, 0);
    app.platform.SetControlText(kCustomSymbolField, s);
  }
}

// The symbol a stored choice reads as: the custom field's text, else the selected preset's.
std::string ReadSymbolChoice(AppContext& app) {
  Platform& p = app.platform;
  const std::vector<IconPreset>& presets = app.images.IconPresetList;
  int64_t preset_index = p.ControlValue(kIconPresetPopup);
  std::string preset_symbol;
  // Index 0, a negative index or one past the list leaves the symbol empty, so with an empty
  // custom field the choice reads as no symbol.
  if (preset_index > 0 && preset_index < static_cast<int64_t>(presets.size()))
    preset_symbol = presets[static_cast<size_t>(preset_index)].SymbolName;
  std::string custom = TrimSpaces(p.ControlText(kCustomSymbolField));
  return !custom.empty() ? custom : TrimSpaces(preset_symbol);
}

// Each per-script field into its control, as stored.
void ShowScriptFields(AppContext& app, const ScriptEntry& entry) {
  Platform& p = app.platform;
  for (const ScriptField& field : kScriptFields) {
    switch (field.Control) {
      case FieldControl::kNone:
        break;
      case FieldControl::kText:
      // Both text kinds are shown as stored; they differ only in ReadScriptFields, which trims the
      // second.
      case FieldControl::kTrimmedText:
        p.SetControlText(field.ControlNumber, entry.*field.Text);
        break;
      case FieldControl::kSpin:
        p.SetControlValue(field.ControlNumber, entry.*field.Integer);
        break;
      case FieldControl::kCheck:
        // Other nonzero values collapse to 1: a stored 5 shows as checked and is read back as 1.
        p.SetControlValue(field.ControlNumber, entry.*field.Integer != 0 ? 1 : 0);
        break;
      case FieldControl::kSymbolChoice:
        ShowSymbolChoice(app, entry.*field.Text);
        break;
    }
  }
}

// A script from the per-script controls; a field without a control keeps its default.
ScriptEntry ReadScriptFields(AppContext& app) {
  Platform& p = app.platform;
  ScriptEntry entry = DefaultScript();
  for (const ScriptField& field : kScriptFields) {
    switch (field.Control) {
      case FieldControl::kNone:
        break;
      case FieldControl::kText:
        entry.*field.Text = p.ControlText(field.ControlNumber);
        break;
      case FieldControl::kTrimmedText:
        entry.*field.Text = TrimSpaces(p.ControlText(field.ControlNumber));
        break;
      case FieldControl::kSpin:
        // No range check here; ReadSettingsWindow passes the finished entry through
        // NormaliseScript before storing it.
        entry.*field.Integer = p.ControlValue(field.ControlNumber);
        break;
      case FieldControl::kCheck:
        entry.*field.Integer = p.ControlValue(field.ControlNumber) != 0 ? 1 : 0;
        break;
      case FieldControl::kSymbolChoice:
        entry.*field.Text = ReadSymbolChoice(app);
        break;
    }
  }
  return entry;
}

}  // namespace

void OpenSettingsWindow(AppContext& app) {
  Platform& p = app.platform;
  // An existing window keeps its controls, so this branch refreshes their contents and must not
  // create them a second time.
  if (p.WindowExists(kSettingsWindow)) {
    RefreshIconsForAppearance(app);
    PopulateSettingsWindow(app, ActiveIndexOf(app.state));
    CentreUnderMouse(app);
    // Shows it, makes it key and brings it forward in one call.
    p.ShowWindow(kSettingsWindow);
    app.state.SettingsWindowShown = true;
  } else {
    if (!p.OpenWindow(SettingsWindowSpec(app.strings)))
      return;  // the next command tries again
    RefreshIconsForAppearance(app);
    CentreUnderMouse(app);
    // Has to come before PopulateSettingsWindow, which writes to the controls made here.
    CreateSettingsControls(app);
    PopulateSettingsWindow(app, ActiveIndexOf(app.state));
    app.state.SettingsWindowShown = true;
    if (p.IsWindowVisible(kSettingsWindow))
      p.ShowWindow(kSettingsWindow);
  }
  p.Activate();
  if (p.WindowExists(kSettingsWindow))
    p.FocusControl(kScriptTable);
}

void HideSettingsWindow(AppContext& app) {
  // The window is hidden, not closed, so the next OpenSettingsWindow finds it and reuses its
  // controls.
  app.platform.HideWindow(kSettingsWindow);
  app.state.SettingsWindowShown = false;
}

void FillScriptTable(AppContext& app, int64_t row_to_select) {
  Platform& p = app.platform;
  if (!p.WindowExists(kSettingsWindow) || !p.ControlExists(kScriptTable))
    return;
  p.SetTableRows(kScriptTable, {});
  ScriptList scripts;
  int64_t selection;
  {
    std::lock_guard lock(app.state.StateLock);
    scripts = app.state.ScriptList;
    auto n = static_cast<int64_t>(scripts.size());
    // A row outside the list falls back to the first: with three scripts, 0 to 2 are kept, while
    // -1 and 3 both give 0.
    selection = row_to_select >= 0 && row_to_select < n ? row_to_select : 0;
  }
  // Images are rendered after the lock is released: they go to the platform.
  std::vector<TableRow> rows;
  rows.reserve(scripts.size());
  for (const ScriptEntry& entry : scripts) {
    // One row holds three lines of text: a script "Disk" described as "Free space" with an
    // interval of 60 becomes "Disk", "Free space" and "60s".
    rows.push_back(TableRow{
        entry.Name + "\n" + entry.Description + "\n" + std::to_string(entry.IntervalSec) + "s",
        ImageForSymbol(app, entry.SymbolName)});
  }
  p.SetTableRows(kScriptTable, rows);
  if (!rows.empty())
    p.SetControlValue(kScriptTable, selection);
}

void PopulateSettingsWindow(AppContext& app, int64_t index) {
  Platform& p = app.platform;
  // Returns before touching the state, so without a window the active script stays as it was.
  if (!p.WindowExists(kSettingsWindow))
    return;
  RefreshIconsForAppearance(app);
  ScriptEntry entry;
  int64_t font_size;
  int64_t show_tool_tips;
  {
    AppState& s = app.state;
    std::lock_guard lock(s.StateLock);
    // The lookup at the end of this block needs at least one script, so an empty list is filled
    // first.
    if (s.ScriptList.empty())
      InstallDefaultScripts(s, app.script_words);
    auto n = static_cast<int64_t>(s.ScriptList.size());
    if (index < 0 || index >= n)
      index = 0;
    // Showing a script also makes it the active one; this is not a read-only operation.
    s.ActiveIndex = index;
    // The clamped size is written back to the state, which also keeps the pop-up index computed
    // below from being negative.
    s.FontSizePt = std::clamp(s.FontSizePt, kMinFontSizePt, kMaxFontSizePt);
    font_size = s.FontSizePt;
    show_tool_tips = s.ShowToolTips;
    entry = s.ScriptList[static_cast<size_t>(index)];
  }
  // FillScriptTable takes StateLock itself, so it is called only after the block above has
  // released it.
  FillScriptTable(app, index);

  ShowScriptFields(app, entry);
  // Looked at here, not before every event: the plugin's head is a file.
  p.SetControlEnabled(kVariablesButton, ScriptDeclaresVariables(entry));
  // The pop-up counts from the smallest size: kMinFontSizePt shows as index 0, one point more as
  // 1. ReadSettingsWindow adds the minimum back.
  p.SetControlValue(kFontSizePopup, font_size - kMinFontSizePt);
  p.SetControlValue(kShowToolTipsCheck, show_tool_tips != 0 ? 1 : 0);
  p.SetControlValue(kAttentionOnFailureCheck, app.state.AttentionOnFailure ? 1 : 0);
  p.SetControlText(kStatusSummaryText, ComposeStatusSummary(app));
}

std::optional<StateChange> ReadSettingsWindow(AppContext& app) {
  Platform& p = app.platform;
  if (!p.WindowExists(kSettingsWindow))
    return std::nullopt;
  // A negative value means no row is selected; the edit then goes to the active script.
  int64_t target = p.ControlValue(kScriptTable);
  if (target < 0)
    target = ActiveIndexOf(app.state);

  int64_t font_index = p.ControlValue(kFontSizePopup);
  bool show_tool_tips = p.ControlValue(kShowToolTipsCheck) != 0;
  // Handed on at once and outside the lock; the StateChange returned below does not mention it.
  SetAttentionOnFailure(app, p.ControlValue(kAttentionOnFailureCheck) != 0);

  ScriptEntry entry = ReadScriptFields(app);
  NormaliseScript(entry, app.script_words);

  int64_t index;
  {
    AppState& s = app.state;
    std::lock_guard lock(s.StateLock);
    // With no scripts there is no slot to overwrite, so one is added and the fields are stored as
    // the first script.
    if (s.ScriptList.empty()) {
      s.ScriptList.emplace_back();
      index = 0;
    } else {
      // The list may have become shorter since the table was filled. The last script is taken
      // then: target 5 with three scripts gives index 2.
      index = std::clamp<int64_t>(target, 0, static_cast<int64_t>(s.ScriptList.size()) - 1);
    }
    s.ScriptList[static_cast<size_t>(index)] = entry;
    s.ActiveIndex = index;
    // Indices 0 to 2 map to the minimum size plus the index; anything else, such as -1 for no
    // selection, gives the largest size.
    s.FontSizePt =
        font_index >= 0 && font_index <= 2 ? kMinFontSizePt + font_index : kMaxFontSizePt;
    s.ShowToolTips = show_tool_tips ? 1 : 0;
  }
  StateChange change;
  // Requested on every read, whether or not the size differs from the previous one.
  change.ApplyFont = true;
  change.WindowRow = index;
  return change;
}

void RefillIconChoice(AppContext& app, int64_t selected) {
  const std::vector<IconPreset>& presets = app.images.IconPresetList;
  std::vector<PopupItem> items;
  items.reserve(presets.size());
  // Items keep the order of IconPresetList, because ShowSymbolChoice and ReadSymbolChoice use the
  // pop-up's value as an index into that list.
  for (const IconPreset& preset : presets)
    items.push_back(PopupItem{preset.Label, preset.Image});
  app.platform.SetPopupItems(kIconPresetPopup, items);
  if (selected < 0 || selected >= static_cast<int64_t>(items.size()))
    selected = 0;
  app.platform.SetControlValue(kIconPresetPopup, selected);
}

}  // namespace tiloma
