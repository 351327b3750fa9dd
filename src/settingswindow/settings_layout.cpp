/*
 * Describes the settings window as a table of rows and turns that table into the specs the toolkit
 * builds from. BuildLayout lists the tab view, its four pages with their controls, and the
 * controls below the tabs; small helpers fill in the fields each kind needs. The rows hold string
 * ids instead of texts, so one layout, built once, serves every language. SettingsControlSpecs
 * then walks the rows in order, looks up the texts, measures caption-sized buttons and fills the
 * pop-ups.
 */
#include "settingswindow/settings_layout.h"

#include <cmath>

#include "base/utf8_text.h"
#include "i18n/string_table.h"
#include "menubar/symbol_images.h"
#include "settingswindow/settings_window.h"

namespace tiloma {
namespace {

// Container values: -1 puts a control on the window itself, 0 to 3 on the tab page with that
// index.
constexpr int kWindow = -1;
constexpr int kSavedScriptsPage = 0;
constexpr int kCommandPage = 1;
constexpr int kFormattingPage = 2;
constexpr int kOutputPage = 3;

// 7.54 as single precision reads back, widened to double.
constexpr double kButtonUnitWidth = 7.539999783039093;
// The part of a button's width that does not depend on its caption, 36 in all.
constexpr double kButtonPadding = 24 + 12;

// Both ends of the range are offered, hence the + 1.
constexpr int64_t kFontSizeCount = kMaxFontSizePt - kMinFontSizePt + 1;

// Sets the five fields shared by all kinds; the rest keep the defaults of ControlLayout, and the
// helpers below overwrite the ones their kind uses.
ControlLayout Row(int number, std::string_view name, ControlKind kind, int container, Rect frame) {
  ControlLayout row;
  row.Number = number;
  row.Name = name;
  row.Kind = kind;
  row.Container = container;
  row.Frame = frame;
  return row;
}

// A page's Number is its index, so pages 1 to 3 carry the same numbers as the New, Copy and Move
// Up buttons. Kind has to be checked before a Number is taken for a control. The frame stays
// empty.
ControlLayout Page(int index, std::string_view text_id) {
  ControlLayout row = Row(index, {}, ControlKind::kTabPage, kSettingsTabs, {});
  row.TextId = text_id;
  return row;
}

ControlLayout Label(int number, std::string_view name, int page, Rect frame,
                    std::string_view text_id) {
  ControlLayout row = Row(number, name, ControlKind::kLabel, page, frame);
  row.TextId = text_id;
  return row;
}

// The limit travels with the row to the toolkit's control; nothing in this code cuts the text.
ControlLayout TextField(int number, std::string_view name, int page, Rect frame,
                        int64_t max_length) {
  ControlLayout row = Row(number, name, ControlKind::kTextField, page, frame);
  row.MaxLength = max_length;
  return row;
}

// The range is handed to the control as it is given, with both bounds stored in the row.
ControlLayout Spin(int number, std::string_view name, int page, Rect frame, int64_t minimum,
                   int64_t maximum) {
  ControlLayout row = Row(number, name, ControlKind::kSpinField, page, frame);
  row.Minimum = minimum;
  row.Maximum = maximum;
  return row;
}

ControlLayout Check(int number, std::string_view name, int page, Rect frame,
                    std::string_view text_id) {
  ControlLayout row = Row(number, name, ControlKind::kCheckBox, page, frame);
  row.TextId = text_id;
  return row;
}

// A button takes its caption from text_id or, when that is empty, from literal. With a width rule
// other than kFixed the frame's width is a placeholder, written as 0 in the rows below.
ControlLayout Button(int number, std::string_view name, int container, Rect frame, WidthRule width,
                     std::string_view text_id, std::string_view literal, bool small) {
  ControlLayout row = Row(number, name, ControlKind::kPushButton, container, frame);
  row.Width = width;
  row.TextId = text_id;
  row.Literal = literal;
  row.SmallSize = small;
  return row;
}

// The three pages that have a box share this one frame, so they line up when the user switches
// tabs. It spans 12 to 506 across and 12 to 386 down.
ControlLayout Box(int number, std::string_view name, int page) {
  return Row(number, name, ControlKind::kBox, page, {12, 12, 494, 374});
}

// The order of the rows is the order of creation, so each page comes before its controls and the
// tab view before its pages. A new control belongs in the block of its page.
std::vector<ControlLayout> BuildLayout() {
  using K = ControlKind;
  using W = WidthRule;
  std::vector<ControlLayout> rows;

  rows.push_back(Row(kSettingsTabs, "SettingsTabs", K::kTabView, kWindow, {16, 14, 536, 438}));

  rows.push_back(Page(kSavedScriptsPage, "77"));
  ControlLayout table =
      Row(kScriptTable, "ScriptTable", K::kTable, kSavedScriptsPage, {12, 12, 494, 320});
  // The column widths add up to 492, just inside the table's 494; widening one means narrowing
  // another.
  table.Columns = {{"78", 200}, {"148", 226}, {"149", 66}};
  rows.push_back(table);
  rows.push_back(Button(kNewScriptButton, "NewScriptButton", kSavedScriptsPage, {12, 342, 0, 28},
                        W::kButtonWidthLess20, "100", {}, true));
  // The left edges are fixed while the width follows the caption. Move Up starts at 206, which
  // leaves 82 here: a caption of 6 units takes 81, one of 7 takes 89.
  rows.push_back(Button(kCopyScriptButton, "CopyScriptButton", kSavedScriptsPage, {124, 342, 0, 28},
                        W::kButtonWidth, "80", {}, true));
  // The arrows need no translation, so they are literals with a fixed width.
  rows.push_back(Button(kMoveUpButton, "MoveUpButton", kSavedScriptsPage, {206, 342, 52, 28},
                        W::kFixed, {}, "\u2B06", false));
  rows.push_back(Button(kMoveDownButton, "MoveDownButton", kSavedScriptsPage, {266, 342, 52, 28},
                        W::kFixed, {}, "\u2B07", false));
  rows.push_back(Button(kDeleteScriptButton, "DeleteScriptButton", kSavedScriptsPage,
                        {406, 342, 0, 28}, W::kButtonWidth, "81", {}, true));

  rows.push_back(Page(kCommandPage, "150"));
  rows.push_back(Box(kCommandTabBox, "CommandTabBox", kCommandPage));
  rows.push_back(Label(kNameLabel, "NameLabel", kCommandPage, {26, 36, 466, 18}, "82"));
  rows.push_back(TextField(kNameField, "NameField", kCommandPage, {26, 56, 360, 26}, 48));
  rows.push_back(Button(kVariablesButton, "VariablesButton", kCommandPage, {394, 55, 0, 28},
                        W::kButtonWidthLess20, "281", {}, true));
  rows.push_back(
      Label(kDescriptionLabel, "DescriptionLabel", kCommandPage, {26, 88, 466, 18}, "63"));
  rows.push_back(
      TextField(kDescriptionField, "DescriptionField", kCommandPage, {26, 108, 466, 26}, 64));
  rows.push_back(Label(kCommandLabel, "CommandLabel", kCommandPage, {26, 140, 466, 18}, "83"));
  rows.push_back(TextField(kCommandField, "CommandField", kCommandPage, {26, 160, 466, 26}, 1024));
  rows.push_back(Label(kWorkDirLabel, "WorkDirLabel", kCommandPage, {26, 212, 476, 18}, "84"));
  rows.push_back(TextField(kWorkDirField, "WorkDirField", kCommandPage, {26, 232, 466, 26}, 384));
  rows.push_back(Label(kExtraPathLabel, "ExtraPathLabel", kCommandPage, {26, 264, 466, 18}, "151"));
  rows.push_back(
      TextField(kExtraPathField, "ExtraPathField", kCommandPage, {26, 284, 466, 26}, 1024));
  rows.push_back(Label(kPrefixLabel, "PrefixLabel", kCommandPage, {26, 316, 466, 18}, "85"));
  rows.push_back(TextField(kPrefixField, "PrefixField", kCommandPage, {26, 336, 200, 26}, 16));
  rows.push_back(Check(kPanelItemCheck, "PanelItemCheck", kCommandPage, {26, 364, 466, 22}, "220"));
  // Shares a line with the prefix field, which ends at 226; this check box starts at 240.
  rows.push_back(
      Check(kStreamingCheck, "StreamingCheck", kCommandPage, {240, 338, 252, 22}, "204"));

  rows.push_back(Page(kFormattingPage, "86"));
  rows.push_back(Box(kFormattingTabBox, "FormattingTabBox", kFormattingPage));
  rows.push_back(
      Label(kIconPresetLabel, "IconPresetLabel", kFormattingPage, {26, 38, 180, 18}, "87"));
  ControlLayout presets =
      Row(kIconPresetPopup, "IconPresetPopup", K::kImagePopup, kFormattingPage, {26, 58, 180, 26});
  // Only the source is named here; the items are filled in later from the presets passed to
  // SettingsControlSpecs.
  presets.Items = ItemSource::kIconPresets;
  rows.push_back(presets);
  rows.push_back(
      Label(kCustomSymbolLabel, "CustomSymbolLabel", kFormattingPage, {218, 38, 274, 18}, "88"));
  rows.push_back(
      TextField(kCustomSymbolField, "CustomSymbolField", kFormattingPage, {218, 58, 220, 26}, 36));
  rows.push_back(
      Label(kEmptyTextLabel, "EmptyTextLabel", kFormattingPage, {26, 96, 230, 18}, "89"));
  rows.push_back(
      TextField(kEmptyTextField, "EmptyTextField", kFormattingPage, {26, 116, 120, 26}, 4));
  rows.push_back(Label(kMaxLenLabel, "MaxLenLabel", kFormattingPage, {218, 96, 234, 18}, "90"));
  rows.push_back(Spin(kMaxLenSpin, "MaxLenSpin", kFormattingPage, {218, 116, 80, 26}, 5, 200));
  rows.push_back(Label(kFontSizeLabel, "FontSizeLabel", kFormattingPage, {26, 154, 230, 18}, "91"));
  ControlLayout fonts =
      Row(kFontSizePopup, "FontSizePopup", K::kPopup, kFormattingPage, {26, 174, 120, 26});
  fonts.Items = ItemSource::kFontSizes;
  rows.push_back(fonts);
  rows.push_back(
      Check(kShowErrBadgeCheck, "ShowErrBadgeCheck", kFormattingPage, {26, 214, 476, 22}, "142"));
  rows.push_back(
      Check(kShowToolTipsCheck, "ShowToolTipsCheck", kFormattingPage, {26, 242, 476, 22}, "143"));
  rows.push_back(Check(kAttentionOnFailureCheck, "AttentionOnFailureCheck", kFormattingPage,
                       {26, 270, 476, 22}, "200"));

  rows.push_back(Page(kOutputPage, "93"));
  rows.push_back(Box(kOutputTabBox, "OutputTabBox", kOutputPage));
  rows.push_back(Label(kIntervalLabel, "IntervalLabel", kOutputPage, {26, 38, 226, 18}, "94"));
  rows.push_back(Spin(kIntervalSpin, "IntervalSpin", kOutputPage, {26, 58, 110, 26}, 1, 86400));
  rows.push_back(Label(kTimeoutLabel, "TimeoutLabel", kOutputPage, {268, 38, 234, 18}, "95"));
  rows.push_back(Spin(kTimeoutSpin, "TimeoutSpin", kOutputPage, {268, 58, 80, 26}, 1, 300));
  rows.push_back(
      Check(kCleanOutputCheck, "CleanOutputCheck", kOutputPage, {26, 102, 466, 22}, "96"));
  rows.push_back(
      Check(kPluginOutputCheck, "PluginOutputCheck", kOutputPage, {26, 130, 466, 22}, "199"));
  rows.push_back(
      Check(kBlockletOutputCheck, "BlockletOutputCheck", kOutputPage, {26, 158, 466, 22}, "260"));

  // From here on the controls sit on the window below the tab view, which ends at 452, and stay
  // visible whichever tab is open.
  ControlLayout summary =
      Row(kStatusSummaryText, "StatusSummaryText", K::kSummaryText, kWindow, {16, 472, 536, 94});
  summary.InitialSummary = true;
  rows.push_back(summary);
  rows.push_back(Button(kResetDefaultsButton, "ResetDefaultsButton", kWindow, {16, 578, 0, 30},
                        W::kButtonWidth, "97", {}, false));
  // Save starts at 434, so this button has 124 to itself. A caption of 11 units takes 119, one of
  // 12 takes 126, which matters when a translation is added.
  rows.push_back(Button(kRunTestButton, "RunTestButton", kWindow, {310, 578, 0, 30},
                        W::kButtonWidth, "98", {}, false));
  rows.push_back(Button(kSaveScriptButton, "SaveScriptButton", kWindow, {434, 578, 0, 30},
                        W::kButtonWidth, "99", {}, false));
  return rows;
}

// Item i stands for kMinFontSizePt + i, so an item's index and its font size convert by adding or
// subtracting the minimum.
std::vector<PopupItem> FontSizeItems() {
  std::vector<PopupItem> items;
  for (int64_t i = 0; i < kFontSizeCount; ++i)
    items.push_back(PopupItem{std::to_string(kMinFontSizePt + i) + " pt", {}});
  return items;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. The rows
// hold string views, which works because the names, ids and literals in them are string constants.
const std::vector<ControlLayout>& SettingsWindowLayout() {
  static const std::vector<ControlLayout> layout = BuildLayout();
  return layout;
}

// The title is looked up on each call, so a spec made after a language change carries the new
// text.
WindowSpec SettingsWindowSpec(const StringTable& strings) {
  WindowSpec spec;
  spec.Number = kSettingsWindow;
  spec.Title = LookupText(strings, "76");
  spec.Width = kSettingsContentWidth;
  spec.Height = kSettingsContentHeight;
  spec.Closable = true;
  spec.Resizable = false;
  spec.Visible = true;
  return spec;
}

// Makes one spec per layout row, in the same order, pages included. Nothing is cached: texts,
// widths and items are worked out again on each call, from the strings and presets given.
std::vector<ControlSpec> SettingsControlSpecs(const StringTable& strings,
                                              const std::vector<IconPreset>& presets,
                                              std::string_view summary) {
  std::vector<ControlSpec> specs;
  for (const ControlLayout& row : SettingsWindowLayout()) {
    ControlSpec spec;
    spec.Number = row.Number;
    spec.Kind = row.Kind;
    spec.Container = row.Container;
    spec.Frame = row.Frame;
    // The text has to be settled before the width, since caption-sized buttons are measured from
    // it. A row with neither id nor literal gets an empty text.
    spec.Text = row.TextId.empty() ? std::string(row.Literal) : LookupText(strings, row.TextId);
    if (row.InitialSummary)
      spec.Text = std::string(summary);
    // Replaces the placeholder width with one for the translated caption. For 10 units the full
    // rule gives 111 and the narrower one 91; kFixed rows keep the width from the layout.
    if (row.Width == WidthRule::kButtonWidth)
      spec.Frame.Width = SettingsButtonWidth(spec.Text);
    else if (row.Width == WidthRule::kButtonWidthLess20)
      spec.Frame.Width = SettingsButtonWidth(spec.Text) - 20;
    spec.MaxLength = row.MaxLength;
    spec.Minimum = row.Minimum;
    spec.Maximum = row.Maximum;
    spec.SmallSize = row.SmallSize;
    for (const ColumnLayout& column : row.Columns)
      spec.Columns.push_back(TableColumn{LookupText(strings, column.TextId), column.Width});
    // Presets keep their order, so an item's index in the pop-up is also its index in the preset
    // list. Rows with kNone leave Items empty.
    if (row.Items == ItemSource::kIconPresets) {
      for (const IconPreset& preset : presets)
        spec.Items.push_back(PopupItem{preset.Label, preset.Image});
    } else if (row.Items == ItemSource::kFontSizes) {
      spec.Items = FontSizeItems();
    }
    specs.push_back(std::move(spec));
  }
  return specs;
}

// Counts UTF-16 units, so a character outside the Basic Multilingual Plane counts twice. Ten units
// give 75.4 + 36 = 111.4, rounded to 111; an empty caption gives 36.
int SettingsButtonWidth(std::string_view caption) {
  double units = static_cast<double>(Utf16Length(caption));
  // The sum is narrowed to single precision before rounding, so a width close to a half is decided
  // by the float value, not the double.
  auto width = static_cast<float>(units * kButtonUnitWidth + kButtonPadding);
  return static_cast<int>(std::lround(width));
}

}  // namespace tiloma
