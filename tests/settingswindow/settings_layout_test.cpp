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

const char* const kLanguages[] = {"en", "de", "fr", "es", "ja"};

int Right(const Rect& r) {
  return r.X + r.Width;
}
int Bottom(const Rect& r) {
  return r.Y + r.Height;
}
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.X >= outer.X && inner.Y >= outer.Y && Right(inner) <= Right(outer) &&
         Bottom(inner) <= Bottom(outer);
}
bool Overlap(const Rect& a, const Rect& b) {
  return a.X < Right(b) && b.X < Right(a) && a.Y < Bottom(b) && b.Y < Bottom(a);
}
std::string Describe(const ControlSpec& spec) {
  return std::to_string(spec.Number) + " \"" + spec.Text + "\" (" + std::to_string(spec.Frame.X) +
         "," + std::to_string(spec.Frame.Y) + " " + std::to_string(spec.Frame.Width) + "x" +
         std::to_string(spec.Frame.Height) + ")";
}

std::vector<ControlSpec> SpecsFor(const StringTable& strings) {
  std::vector<IconPreset> presets = {{"", LookupText(strings, "18"), {}}, {"cpu", "cpu", {}}};
  return SettingsControlSpecs(strings, presets, "summary");
}

// Events and the window's code name controls by number, and the toolkit builds a control into
// a container that must already exist.
TEST(SettingsLayoutTest, NumbersAreUniqueAndContainersComeFirst) {
  std::set<int> numbers;
  std::set<std::string_view> names;
  int pages = 0;
  bool tabs_made = false;
  for (const ControlLayout& row : SettingsWindowLayout()) {
    if (row.Kind == ControlKind::kTabPage) {
      EXPECT_TRUE(tabs_made) << "page " << row.Number << " before the tab view";
      EXPECT_EQ(row.Container, kSettingsTabs);
      EXPECT_EQ(row.Number, pages++) << "pages come in index order";
      continue;
    }
    EXPECT_TRUE(numbers.insert(row.Number).second) << "twice: " << row.Number;
    EXPECT_FALSE(row.Name.empty()) << row.Number;
    EXPECT_TRUE(names.insert(row.Name).second) << "twice: " << row.Name;
    if (row.Kind == ControlKind::kTabView) {
      EXPECT_EQ(row.Number, kSettingsTabs);
      EXPECT_EQ(row.Container, -1);
      tabs_made = true;
    }
    if (row.Container >= 0) {
      EXPECT_LT(row.Container, pages) << row.Name << " before its page";
    }
  }
  EXPECT_GT(pages, 0);
  // A group box is drawn under what it frames, so it is made before the controls inside it.
  for (const ControlLayout& box : SettingsWindowLayout()) {
    if (box.Kind != ControlKind::kBox)
      continue;
    bool after = false;
    for (const ControlLayout& row : SettingsWindowLayout()) {
      if (&row == &box) {
        after = true;
      } else if (row.Container == box.Container && row.Kind != ControlKind::kTabPage &&
                 Inside(row.Frame, box.Frame)) {
        EXPECT_TRUE(after) << row.Name << " is made before the box " << box.Name << " framing it";
      }
    }
  }
}

// The window's code treats these controls as these kinds.
TEST(SettingsLayoutTest, ControlsTheCodeAddressesHaveTheirKinds) {
  const std::pair<int, ControlKind> cases[] = {
      {kSettingsTabs, ControlKind::kTabView},          {kScriptTable, ControlKind::kTable},
      {kIconPresetPopup, ControlKind::kImagePopup},    {kFontSizePopup, ControlKind::kPopup},
      {kStatusSummaryText, ControlKind::kSummaryText}, {kIntervalSpin, ControlKind::kSpinField},
      {kTimeoutSpin, ControlKind::kSpinField},         {kMaxLenSpin, ControlKind::kSpinField},
      {kCleanOutputCheck, ControlKind::kCheckBox},     {kShowErrBadgeCheck, ControlKind::kCheckBox},
      {kShowToolTipsCheck, ControlKind::kCheckBox},    {kPluginOutputCheck, ControlKind::kCheckBox},
      {kSaveScriptButton, ControlKind::kPushButton},   {kRunTestButton, ControlKind::kPushButton},
  };
  for (const auto& [number, kind] : cases) {
    int found = 0;
    for (const ControlLayout& row : SettingsWindowLayout()) {
      if (row.Kind != ControlKind::kTabPage && row.Number == number) {
        ++found;
        EXPECT_EQ(row.Kind, kind) << row.Name;
      }
    }
    EXPECT_EQ(found, 1) << number;
  }
}

// The layout's frames with the English captions: inside the window, or inside the tab view
// for a page's controls; apart from their neighbours on the same container; a control a group
// box touches lies wholly inside it. A label's frame may reach under the control to its right
// on the same line: the desktop module trims a label to its text. Longer captions in the other
// languages do not fit these frames; the desktop module moves and widens controls for them, and
// tests/desktop/settings_window_nesting_test.cc checks the real allocations in every language.
TEST(SettingsLayoutTest, EveryControlFitsItsContainerAndOverlapsNoNeighbour) {
  const StringTable english = LoadStringTable("en");
  const WindowSpec window = SettingsWindowSpec(english);
  const Rect window_area{0, 0, window.Width, window.Height};
  const std::vector<ControlSpec> specs = SpecsFor(english);
  Rect page_area;
  for (const ControlSpec& spec : specs) {
    if (spec.Kind == ControlKind::kTabView)
      page_area = Rect{0, 0, spec.Frame.Width, spec.Frame.Height};
  }
  ASSERT_GT(page_area.Width, 0);
  std::vector<const ControlSpec*> placed;
  for (const ControlSpec& spec : specs) {
    if (spec.Kind == ControlKind::kTabPage)
      continue;
    const Rect& area = spec.Container < 0 ? window_area : page_area;
    EXPECT_GT(spec.Frame.Width, 0) << Describe(spec);
    EXPECT_GT(spec.Frame.Height, 0) << Describe(spec);
    EXPECT_TRUE(Inside(spec.Frame, area))
        << Describe(spec) << " leaves its " << (spec.Container < 0 ? "window" : "page");
    placed.push_back(&spec);
  }
  auto label_reaching_right = [](const ControlSpec& label, const ControlSpec& other) {
    return label.Kind == ControlKind::kLabel && label.Frame.X < other.Frame.X &&
           label.Frame.Y == other.Frame.Y;
  };
  for (size_t i = 0; i < placed.size(); ++i) {
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const ControlSpec& a = *placed[i];
      const ControlSpec& b = *placed[j];
      if (a.Container != b.Container || !Overlap(a.Frame, b.Frame))
        continue;
      const bool a_box = a.Kind == ControlKind::kBox;
      const bool b_box = b.Kind == ControlKind::kBox;
      if (a_box != b_box) {
        const ControlSpec& box = a_box ? a : b;
        const ControlSpec& inner = a_box ? b : a;
        EXPECT_TRUE(Inside(inner.Frame, box.Frame))
            << Describe(inner) << " crosses the edge of " << Describe(box);
      } else if (!label_reaching_right(a, b) && !label_reaching_right(b, a)) {
        ADD_FAILURE() << Describe(a) << " overlaps " << Describe(b);
      }
    }
  }
}

// Every caption, tab and column title has text in every language, so nothing shows blank.
TEST(SettingsLayoutTest, EveryCaptionHasTextInEveryLanguage) {
  for (const char* language : kLanguages) {
    const StringTable strings = LoadStringTable(language);
    EXPECT_FALSE(SettingsWindowSpec(strings).Title.empty()) << language;
    for (const ControlSpec& spec : SpecsFor(strings)) {
      const bool captioned =
          spec.Kind == ControlKind::kTabPage || spec.Kind == ControlKind::kLabel ||
          spec.Kind == ControlKind::kCheckBox || spec.Kind == ControlKind::kPushButton;
      if (captioned) {
        EXPECT_FALSE(spec.Text.empty()) << language << " " << spec.Number;
      }
      for (const TableColumn& column : spec.Columns) {
        EXPECT_FALSE(column.Title.empty()) << language << " " << spec.Number;
        EXPECT_GT(column.Width, 0) << language << " " << spec.Number;
      }
    }
  }
}

// What the resolved specs carry beyond frames: field limits the settings depend on, the
// pop-ups' items (the font pop-up's index is the saved size), the summary's first text.
TEST(SettingsLayoutTest, ResolvedSpecsCarryLimitsAndItems) {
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
  EXPECT_EQ(find(kNameField).MaxLength, 48);
  EXPECT_EQ(find(kEmptyTextField).MaxLength, 4);
  EXPECT_EQ(find(kCommandField).MaxLength, 1024);
  EXPECT_EQ(find(kIntervalSpin).Maximum, 86400);
  EXPECT_EQ(find(kMaxLenSpin).Minimum, 5);
  EXPECT_EQ(find(kStatusSummaryText).Text, "summary");
  EXPECT_EQ(find(kScriptTable).Columns.size(), 3u);

  ASSERT_EQ(find(kIconPresetPopup).Items.size(), 2u);
  EXPECT_EQ(find(kIconPresetPopup).Items[1].Text, "cpu");
  std::vector<std::string> sizes;
  for (const PopupItem& item : find(kFontSizePopup).Items)
    sizes.push_back(item.Text);
  EXPECT_EQ(sizes, (std::vector<std::string>{"10 pt", "11 pt", "12 pt", "13 pt"}));
  EXPECT_EQ(kLastFontSizeIndex + 1, static_cast<int>(sizes.size()));

  // Buttons sized by their caption get the push-button width of the caption in use.
  EXPECT_EQ(find(kSaveScriptButton).Frame.Width, SettingsButtonWidth(find(kSaveScriptButton).Text));

  WindowSpec window = SettingsWindowSpec(english);
  EXPECT_EQ(window.Width, kSettingsContentWidth);
  EXPECT_EQ(window.Height, kSettingsContentHeight);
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
