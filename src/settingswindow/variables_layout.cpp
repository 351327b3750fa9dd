/*
 * Computes the size and the controls of the plugin variables window from the declared variables,
 * without creating anything itself. One function gives the window's height and another walks down
 * the same rows with a running y position. The two have to agree on each height and gap, or the
 * buttons would not end up at the window's bottom margin. Control numbers follow from a variable's
 * position in the list, so the same list in the same order must be used when values are shown and
 * read.
 */
#include "settingswindow/variables_layout.h"

#include "base/ids.h"
#include "i18n/string_table.h"
#include "settingswindow/settings_layout.h"

namespace tiloma {
namespace {

constexpr int kMargin = 20;
// The content width without both side margins: 520 - 2 * 20 = 480.
constexpr int kInnerWidth = kVarsContentWidth - 2 * kMargin;
constexpr int kTop = 16;
constexpr int kNoticeHeight = 64;
constexpr int kFieldRowHeight = 56;  // label 18, gap 2, field 26, room 10
constexpr int kCheckRowHeight = 32;
constexpr int kButtonHeight = 30;
// Values may be long keys or addresses; a field still has a bound.
constexpr int64_t kMaxValueLength = 4096;
constexpr int64_t kMaxNumberLength = 64;

// Uses the same step per kind as the loop in VariablesControlSpecs; a new row height has to be
// added in both.
int RowsHeight(const std::vector<VariableDeclaration>& variables) {
  int height = 0;
  for (const VariableDeclaration& variable : variables)
    height += variable.Kind == VariableKind::kBoolean ? kCheckRowHeight : kFieldRowHeight;
  return height;
}

// Sums the vertical steps of VariablesControlSpecs plus a bottom margin of 16. One check box and
// one text field without a notice give 16 + 18 + 12 + 88 + 8 + 30 + 16 = 188; a notice adds 74.
int ContentHeight(int rows_height, bool with_notice) {
  return kTop + 18 + 12 + (with_notice ? kNoticeHeight + 10 : 0) + rows_height + 8 + kButtonHeight +
         16;
}

ControlSpec Control(int number, ControlKind kind, Rect frame, std::string text = {}) {
  ControlSpec spec;
  spec.Number = number;
  spec.Kind = kind;
  spec.Frame = frame;
  spec.Text = std::move(text);
  return spec;
}

}  // namespace

std::string VariableCaption(const VariableDeclaration& variable) {
  return variable.Description.empty() ? variable.Name
                                      : variable.Description + " (" + variable.Name + ")";
}

WindowSpec VariablesWindowSpec(const StringTable& strings,
                               const std::vector<VariableDeclaration>& variables,
                               bool with_notice) {
  WindowSpec spec;
  spec.Number = kPluginVariablesWindow;
  spec.Title = LookupText(strings, "282");
  spec.Width = kVarsContentWidth;
  spec.Height = ContentHeight(RowsHeight(variables), with_notice);
  spec.Closable = true;
  spec.Resizable = false;
  spec.Visible = true;
  return spec;
}

std::vector<ControlSpec> VariablesControlSpecs(const StringTable& strings,
                                               const std::string& plugin_name,
                                               const std::vector<VariableDeclaration>& variables,
                                               const std::string& notice) {
  std::vector<ControlSpec> specs;
  int y = kTop;
  specs.push_back(
      Control(kVarsPluginLabel, ControlKind::kLabel, {kMargin, y, kInnerWidth, 18}, plugin_name));
  y += 18 + 12;
  // The window's height counts the notice only if with_notice was set, so the caller has to pass
  // true exactly when this text is not empty.
  if (!notice.empty()) {
    specs.push_back(Control(kVarsNoticeText, ControlKind::kSummaryText,
                            {kMargin, y, kInnerWidth, kNoticeHeight}, notice));
    y += kNoticeHeight + 10;
  }
  for (size_t i = 0; i < variables.size(); ++i) {
    const VariableDeclaration& variable = variables[i];
    if (variable.Kind == VariableKind::kBoolean) {
      // A check box carries its own caption, so the label number of this variable stays unused.
      specs.push_back(Control(VariableControlNumber(i), ControlKind::kCheckBox,
                              {kMargin, y, kInnerWidth, 22}, VariableCaption(variable)));
      y += kCheckRowHeight;
      continue;
    }
    specs.push_back(Control(VariableLabelNumber(i), ControlKind::kLabel,
                            {kMargin, y, kInnerWidth, 18}, VariableCaption(variable)));
    // The label takes 18 and the gap 2; the field's 26 then end at y + 46, which leaves 10 before
    // the next row.
    const int field_y = y + 20;
    if (variable.Kind == VariableKind::kSelect) {
      ControlSpec popup =
          Control(VariableControlNumber(i), ControlKind::kPopup, {kMargin, field_y, 240, 26});
      // The items keep the order of Options, so the pop-up's value is an index into that list.
      for (const std::string& option : variable.Options)
        popup.Items.push_back(PopupItem{option, {}});
      specs.push_back(std::move(popup));
    } else {
      const bool number = variable.Kind == VariableKind::kNumber;
      ControlSpec field = Control(VariableControlNumber(i), ControlKind::kTextField,
                                  {kMargin, field_y, number ? 160 : kInnerWidth, 26});
      field.MaxLength = number ? kMaxNumberLength : kMaxValueLength;
      specs.push_back(std::move(field));
    }
    y += kFieldRowHeight;
  }
  y += 8;
  const std::string reset = LookupText(strings, "283");
  const std::string cancel = LookupText(strings, "284");
  const std::string save = LookupText(strings, "285");
  const int save_width = SettingsButtonWidth(save);
  const int cancel_width = SettingsButtonWidth(cancel);
  const int right = kMargin + kInnerWidth;
  specs.push_back(Control(kVarsResetButton, ControlKind::kPushButton,
                          {kMargin, y, SettingsButtonWidth(reset), kButtonHeight}, reset));
  // Save and Cancel are placed from the right edge, 20 + 480 = 500. With widths of 80 and 90, Save
  // starts at 420 and Cancel at 500 - 80 - 12 - 90 = 318, which leaves 12 between them.
  specs.push_back(Control(kVarsCancelButton, ControlKind::kPushButton,
                          {right - save_width - 12 - cancel_width, y, cancel_width, kButtonHeight},
                          cancel));
  specs.push_back(Control(kVarsSaveButton, ControlKind::kPushButton,
                          {right - save_width, y, save_width, kButtonHeight}, save));
  return specs;
}

}  // namespace tiloma
