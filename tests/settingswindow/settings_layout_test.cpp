#include "settingswindow/settings_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/script_fields.h"
#include "i18n/string_table.h"
#include "menubar/symbol_images.h"
#include "settingswindow/settings_window.h"

namespace tiloma {
namespace {

TEST(SettingsButtonWidthTest, WidthFollowsCaptionLengthInSinglePrecision) {
  struct Case {
    std::string caption;
    int width;
  };
  const Case cases[] = {
      {"", 36},
      {"Copy", 66},
      {" Delete ", 96},
      {"Run & Test", 111},
      {"Save Script", 119},
      {"+ New Script", 126},
      {"Reset Defaults", 142},
      // 224.49999... in double becomes 224.5 in single precision and rounds away from zero.
      {std::string(25, 'x'), 225},
      // Code units, not bytes: "é" is two bytes, "😀" two units.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 66},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 66},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SettingsButtonWidth(c.caption), c.width) << '"' << c.caption << '"';
}

TEST(SettingsLayoutTest, ControlsAndPagesComeInCreationOrder) {
  // Pages as -(index + 1), so the order of pages among the controls shows too.
  const std::vector<int> expected = {34, -1, 0,  1,  2,  3,  4,  5,  -2, 35, 6,  7,
                                     8,  9,  10, 11, 12, 13, 14, 15, 16, 17, -3, 37,
                                     20, 21, 22, 23, 18, 19, 30, 31, 24, 25, 33, 42,
                                     -4, 36, 26, 27, 28, 29, 32, 43, 41, 38, 40, 39};
  std::vector<int> order;
  std::set<int> numbers;
  for (const ControlLayout& row : SettingsWindowLayout()) {
    if (row.Kind == ControlKind::kTabPage) {
      order.push_back(-(row.Number + 1));
      EXPECT_EQ(row.Container, kSettingsTabs);
    } else {
      order.push_back(row.Number);
      EXPECT_TRUE(numbers.insert(row.Number).second) << "twice: " << row.Number;
      EXPECT_FALSE(row.Name.empty()) << row.Number;
    }
  }
  EXPECT_EQ(order, expected);
  EXPECT_EQ(numbers.size(), 44u);  // 0 to 43, each once
}

TEST(SettingsLayoutTest, ResolvedSpecsCarryTextsWidthsAndItems) {
  StringTable english = LoadStringTable("en");
  std::vector<IconPreset> presets = {{"", "(none)", {}}, {"cpu", "cpu", {}}};
  std::vector<ControlSpec> specs = SettingsControlSpecs(english, presets, "summary");
  auto find = [&](int number) {
    for (const ControlSpec& spec : specs) {
      if (spec.Number == number && spec.Kind != ControlKind::kTabPage)
        return spec;
    }
    ADD_FAILURE() << "no control " << number;
    return ControlSpec{};
  };
  EXPECT_EQ(find(kNewScriptButton).Frame, (Rect{12, 342, 106, 28}));
  EXPECT_EQ(find(kCopyScriptButton).Frame, (Rect{124, 342, 66, 28}));
  EXPECT_EQ(find(kDeleteScriptButton).Text, " Delete ");
  EXPECT_EQ(find(kMoveUpButton).Text, "\u2B06");
  EXPECT_EQ(find(kMoveDownButton).Frame, (Rect{266, 342, 52, 28}));
  EXPECT_EQ(find(kSaveScriptButton).Frame, (Rect{434, 578, 119, 30}));
  EXPECT_EQ(find(kResetDefaultsButton).Frame.Width, 142);
  EXPECT_TRUE(find(kNewScriptButton).SmallSize);
  EXPECT_FALSE(find(kRunTestButton).SmallSize);

  ControlSpec table = find(kScriptTable);
  ASSERT_EQ(table.Columns.size(), 3u);
  EXPECT_EQ(table.Columns[0].Title, "Script Name");
  EXPECT_EQ(table.Columns[1].Width, 226);
  EXPECT_EQ(table.Columns[2].Title, "Interval");

  EXPECT_EQ(find(kNameField).MaxLength, 48);
  EXPECT_EQ(find(kEmptyTextField).MaxLength, 4);
  EXPECT_EQ(find(kCommandField).MaxLength, 1024);
  EXPECT_EQ(find(kIntervalSpin).Maximum, 86400);
  EXPECT_EQ(find(kMaxLenSpin).Minimum, 5);
  EXPECT_EQ(find(kDescriptionLabel).Text, "Description: ");
  EXPECT_EQ(find(kStatusSummaryText).Text, "summary");
  EXPECT_EQ(find(kStatusSummaryText).Container, -1);
  EXPECT_EQ(find(kShowToolTipsCheck).Container, 2);

  ASSERT_EQ(find(kIconPresetPopup).Items.size(), 2u);
  EXPECT_EQ(find(kIconPresetPopup).Items[1].Text, "cpu");
  std::vector<std::string> sizes;
  for (const PopupItem& item : find(kFontSizePopup).Items)
    sizes.push_back(item.Text);
  EXPECT_EQ(sizes, (std::vector<std::string>{"10 pt", "11 pt", "12 pt", "13 pt"}));

  WindowSpec window = SettingsWindowSpec(english);
  EXPECT_EQ(window.Title, "Script Settings");
  EXPECT_EQ(window.Width, 568);
  EXPECT_EQ(window.Height, 624);
  EXPECT_FALSE(window.Resizable);
}

TEST(SettingsLayoutTest, EveryPerScriptFieldHasAControlOfItsKindAndNoneIsShared) {
  std::set<int> taken;
  for (const ScriptField& field : kScriptFields) {
    if (field.Control == FieldControl::kNone || field.Control == FieldControl::kSymbolChoice) {
      EXPECT_EQ(field.ControlNumber, 0) << field.Key;
      continue;
    }
    ControlKind expected = field.Control == FieldControl::kSpin    ? ControlKind::kSpinField
                           : field.Control == FieldControl::kCheck ? ControlKind::kCheckBox
                                                                   : ControlKind::kTextField;
    const std::vector<ControlLayout>& layout = SettingsWindowLayout();
    auto control = std::find_if(layout.begin(), layout.end(), [&](const ControlLayout& c) {
      return c.Number == field.ControlNumber && c.Kind != ControlKind::kTabPage;
    });
    ASSERT_NE(control, layout.end()) << field.Key;
    EXPECT_EQ(control->Kind, expected) << field.Key;
    EXPECT_TRUE(taken.insert(field.ControlNumber).second) << field.Key;
  }
}

}  // namespace
}  // namespace tiloma
