#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

#include "base/ids.h"

namespace tiloma {

struct AppContext;
struct IconPreset;
struct StringTable;

// Control numbers of the settings window, unique in the program.
inline constexpr int kNewScriptButton = 1;
inline constexpr int kCopyScriptButton = 2;
inline constexpr int kMoveUpButton = 3;
inline constexpr int kMoveDownButton = 4;
inline constexpr int kDeleteScriptButton = 5;
inline constexpr int kNameLabel = 6;
inline constexpr int kNameField = 7;
inline constexpr int kDescriptionLabel = 8;
inline constexpr int kDescriptionField = 9;
inline constexpr int kCommandLabel = 10;
inline constexpr int kCommandField = 11;
inline constexpr int kWorkDirLabel = 12;
inline constexpr int kWorkDirField = 13;
inline constexpr int kExtraPathLabel = 14;
inline constexpr int kExtraPathField = 15;
inline constexpr int kPrefixLabel = 16;
inline constexpr int kPrefixField = 17;
inline constexpr int kEmptyTextLabel = 18;
inline constexpr int kEmptyTextField = 19;
inline constexpr int kIconPresetLabel = 20;
// kIconPresetPopup = 21 is in settings_window.h.
inline constexpr int kCustomSymbolLabel = 22;
inline constexpr int kCustomSymbolField = 23;
inline constexpr int kFontSizeLabel = 24;
inline constexpr int kFontSizePopup = 25;
inline constexpr int kIntervalLabel = 26;
inline constexpr int kIntervalSpin = 27;
inline constexpr int kTimeoutLabel = 28;
inline constexpr int kTimeoutSpin = 29;
inline constexpr int kMaxLenLabel = 30;
inline constexpr int kMaxLenSpin = 31;
inline constexpr int kCleanOutputCheck = 32;
inline constexpr int kShowErrBadgeCheck = 33;
inline constexpr int kSettingsTabs = 34;
inline constexpr int kCommandTabBox = 35;
inline constexpr int kOutputTabBox = 36;
inline constexpr int kFormattingTabBox = 37;
inline constexpr int kResetDefaultsButton = 38;
inline constexpr int kSaveScriptButton = 39;
inline constexpr int kRunTestButton = 40;
// kStatusSummaryText = 41 is in settings_window.h.
inline constexpr int kShowToolTipsCheck = 42;
// Below the window's own numbers: the plugin-output check box on the Script Output tab.
inline constexpr int kPluginOutputCheck = 43;
// App-wide, beside the tooltips: a failed run asks the panel for attention.
inline constexpr int kAttentionOnFailureCheck = 44;
// On the Script / Command tab: the script gets a status item of its own.
inline constexpr int kPanelItemCheck = 50;
// On the Script / Command tab: the script is kept running and each line it prints is the title.
inline constexpr int kStreamingCheck = 46;
// On the Script Output tab, under plugin output: the output is read as an i3blocks blocklet's.
inline constexpr int kBlockletOutputCheck = 51;
// On the Script / Command tab: the window of the selected plugin's variables.
inline constexpr int kVariablesButton = 65;

inline constexpr int kSettingsContentWidth = 568;
inline constexpr int kSettingsContentHeight = 624;
inline constexpr int kLastFontSizeIndex = 3;  // "13 pt", selected when the pop-up is made

// How a control's width is found: fixed, or from its caption (the push-button rule).
enum class WidthRule { kFixed, kButtonWidth, kButtonWidthLess20 };

// Where a control's items come from.
enum class ItemSource { kNone, kIconPresets, kFontSizes };

struct ColumnLayout {
  std::string_view TextId;
  int Width = 0;
};

// One row of the window's layout, before texts are looked up. Tab pages are rows of kind
// kTabPage whose Number is the page index and whose Container is the tab view.
struct ControlLayout {
  int Number = 0;
  std::string_view Name;
  ControlKind Kind = ControlKind::kLabel;
  int Container = -1;  // -1: the window's content area; else the tab page index
  Rect Frame;          // Frame.Width is unused unless Width is kFixed
  WidthRule Width = WidthRule::kFixed;
  std::string_view TextId;   // string id of the text, or empty
  std::string_view Literal;  // the text when there is no id
  int64_t MaxLength = 0;
  int64_t Minimum = 0;
  int64_t Maximum = 0;
  bool SmallSize = false;
  std::vector<ColumnLayout> Columns;
  ItemSource Items = ItemSource::kNone;
  bool InitialSummary = false;  // the status summary's first text
};

// Every control and tab page of the settings window, in creation order.
const std::vector<ControlLayout>& SettingsWindowLayout();

// Window 1 with its title in the current language.
WindowSpec SettingsWindowSpec(const StringTable& strings);

// The layout with its texts, widths and items resolved: what the toolkit is asked to build.
// `summary` is the first text of the status summary.
std::vector<ControlSpec> SettingsControlSpecs(const StringTable& strings,
                                              const std::vector<IconPreset>& presets,
                                              std::string_view summary);

// Push-button width for a caption: n code units x 7.54 (in single precision) + 36, rounded.
int SettingsButtonWidth(std::string_view caption);

}  // namespace tiloma
