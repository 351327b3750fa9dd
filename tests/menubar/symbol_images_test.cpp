/*
 * Checks how a symbol name becomes an image: the preset list is tried first, then a cache capped
 * at 64 names, then a rendering tinted for the current appearance. The first fixture builds the
 * presets on a headless platform, and the tests read the image containers directly to see which
 * route a name took. The derived fixture adds a menu, a settings window and a paused app, so a
 * refresh tick or a direct refresh call shows what an appearance switch replaces. Most checks
 * compare image pointers, because an equal-looking image could still be a new rendering.
 */
#include "menubar/symbol_images.h"

#include <gtest/gtest.h>

#include "settingswindow/appearance_refresh.h"

#include <mutex>

#include "app/app.h"
#include "app/refresh_cycle.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "settingswindow/settings_window.h"
#include "support/headless_platform.h"
#include "support/menubar_texts.h"

namespace tiloma {
namespace {

using testing::EnglishMenuTexts;

// The colour of the first drawn pixel: what the symbol was tinted with.
uint8_t InkOf(const RgbaImage& image) {
  // Four bytes a pixel with alpha last. The first channel is enough to tell the inks apart, as the
  // tests expect 0 for light and 255 for dark.
  for (size_t i = 0; i < image.Pixels.size(); i += 4) {
    if (image.Pixels[i + 3] != 0)
      return image.Pixels[i];
  }
  // The failure is recorded here because the 0 returned below would otherwise pass for the ink of
  // a light rendering.
  ADD_FAILURE() << "blank image";
  return 0;
}

class SymbolImagesTest : public ::testing::Test {
 protected:
  SymbolImagesTest() : platform_(HeadlessOptions{}), app_(platform_) {
    // The texts come before the presets, since the first preset takes its label from them when the
    // list is built.
    app_.strings.Texts = EnglishMenuTexts();
    UseStrings(app_, app_.strings);
    BuildIconPresets(app_);
  }

  // at() throws past the end, so a list that came out too short fails the test instead of being
  // read out of bounds.
  const IconPreset& Preset(size_t index) { return app_.images.IconPresetList.at(index); }
  // Looks into the map directly: asking through ImageForSymbol would count as a use and change the
  // eviction order under test.
  bool Cached(const std::string& name) { return app_.images.SymbolImageCache.count(name) != 0; }

  // Declared before app_, which is constructed from it and must be destroyed first.
  HeadlessPlatform platform_;
  App app_;
};

TEST(IsDarkAppearance, LooksForDarkAnywhereInTheNameInAnyCase) {
  struct Case {
    std::string name;
    bool dark;
  };
  // A substring is enough, so "DARKNESS" counts as dark; an empty name counts as light.
  const Case cases[] = {{"Adwaita", false}, {"Adwaita-dark", true},  {"Yaru-Dark", true},
                        {"DARKNESS", true}, {"HighContrast", false}, {"", false}};
  HeadlessPlatform platform(HeadlessOptions{});
  App app(platform);
  for (const Case& c : cases) {
    platform.SetAppearanceName(c.name);
    EXPECT_EQ(IsDarkAppearance(app), c.dark) << c.name;
  }
}

TEST_F(SymbolImagesTest, PresetListHoldsFourteenEntriesWithOnlyTheFirstLabelLocalised) {
  app_.strings.Texts["18"] = "(aucune)";
  UseStrings(app_, app_.strings);
  BuildIconPresets(app_);
  const std::vector<IconPreset>& presets = app_.images.IconPresetList;
  ASSERT_EQ(presets.size(), 14u);
  // Entry 0 is the choice of no icon: a label without symbol or image. That is why loops over real
  // presets start at 1.
  EXPECT_EQ(presets[0].SymbolName, "");
  EXPECT_EQ(presets[0].Label, "(aucune)");
  EXPECT_EQ(presets[0].Image, nullptr);
  EXPECT_EQ(presets[2].SymbolName, "battery.100");
  EXPECT_EQ(presets[2].Label, "battery");
  EXPECT_EQ(presets[8].Label, "exclamationmark");
  EXPECT_EQ(presets[13].SymbolName, "network");
  for (size_t i = 1; i < presets.size(); ++i) {
    ASSERT_NE(presets[i].Image, nullptr) << presets[i].SymbolName;
    EXPECT_FALSE(presets[i].Image->IsBlank()) << presets[i].SymbolName;
  }
  // Building the presets also records the appearance they were drawn for, 0 for light and 1 for
  // dark.
  EXPECT_EQ(app_.state.LastAppearance, 0);
}

TEST_F(SymbolImagesTest, RenderingTintsWhiteWhenDarkAndInTheLabelColourWhenLight) {
  ImageRef light = RenderSymbolImage(app_, "cpu", false);
  ImageRef dark = RenderSymbolImage(app_, " cpu ", true);
  ASSERT_TRUE(light && dark);
  EXPECT_EQ(InkOf(*light), 0);
  EXPECT_EQ(InkOf(*dark), 255);

  // The renderer answers these with an empty image, never null, whereas ImageForSymbol gives null
  // for the first two.
  for (const char* name : {"", "   ", "no.such.symbol"}) {
    ImageRef blank = RenderSymbolImage(app_, name, false);
    ASSERT_NE(blank, nullptr) << name;
    EXPECT_EQ(*blank, RgbaImage()) << name;
  }
}

TEST_F(SymbolImagesTest, PresetNameMatchesAfterTrimmingButOnlyInItsOwnCase) {
  // Both spellings are known to the platform, so a different result for "Cpu" comes from the
  // preset comparison and not from a missing symbol.
  platform_.SetKnownSymbols({"cpu", "Cpu"});
  EXPECT_EQ(ImageForSymbol(app_, " cpu "), Preset(1).Image);
  EXPECT_TRUE(app_.images.SymbolImageCache.empty());

  ImageRef other = ImageForSymbol(app_, "Cpu");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, Preset(1).Image);
  EXPECT_FALSE(other->IsBlank());
  EXPECT_TRUE(Cached("Cpu"));
  // A hit hands out the cached image rather than a new rendering.
  EXPECT_EQ(ImageForSymbol(app_, "Cpu "), other);
  // "Cpu" and "Cpu " share one entry because the name is trimmed before it becomes the key.
  EXPECT_EQ(app_.images.SymbolImageCache.size(), 1u);
}

TEST_F(SymbolImagesTest, EmptyOrBlankNameGivesNoImage) {
  // Blank names are turned away before the cache, so they take up none of its entries.
  EXPECT_EQ(ImageForSymbol(app_, ""), nullptr);
  EXPECT_EQ(ImageForSymbol(app_, "   "), nullptr);
  EXPECT_TRUE(app_.images.SymbolImageCache.empty());
}

TEST_F(SymbolImagesTest, PresetNamesAreNeverCached) {
  for (size_t i = 1; i < app_.images.IconPresetList.size(); ++i)
    EXPECT_EQ(ImageForSymbol(app_, Preset(i).SymbolName), Preset(i).Image);
  EXPECT_TRUE(app_.images.SymbolImageCache.empty());
  // Presets stay out of the recency list too, so using them cannot push a custom name out.
  EXPECT_TRUE(app_.images.Recency.empty());
}

TEST_F(SymbolImagesTest, CacheEvictsTheLeastRecentlyUsedName) {
  // These names need not exist as symbols, since a blank rendering is cached like any other.
  auto name = [](int i) { return "custom." + std::to_string(i); };
  for (int i = 0; i < 64; ++i)
    ImageForSymbol(app_, name(i));
  ASSERT_EQ(app_.images.SymbolImageCache.size(), 64u);

  // Name 0 was the oldest of the 64. Touching it leaves 1 as the oldest, so adding 64 evicts 1.
  ImageForSymbol(app_, name(0));  // now the most recently used
  ImageForSymbol(app_, name(64));
  EXPECT_EQ(app_.images.SymbolImageCache.size(), 64u);
  EXPECT_TRUE(Cached(name(0)));
  EXPECT_FALSE(Cached(name(1)));
  EXPECT_TRUE(Cached(name(2)));

  // 62 more push out 2 to 63; the touched name goes last.
  for (int i = 65; i < 127; ++i)
    ImageForSymbol(app_, name(i));
  // The cache now holds 0 and 64 to 126, which is 64 names with 0 the oldest; adding 127 therefore
  // evicts 0 and leaves 64 to 127.
  EXPECT_TRUE(Cached(name(0)));
  EXPECT_FALSE(Cached(name(63)));
  ImageForSymbol(app_, name(127));
  EXPECT_FALSE(Cached(name(0)));
  EXPECT_TRUE(Cached(name(64)));
  EXPECT_EQ(app_.images.SymbolImageCache.size(), 64u);
  // The recency list must shrink with the map, or it would go on naming images that are gone.
  EXPECT_EQ(app_.images.Recency.size(), 64u);
}

TEST_F(SymbolImagesTest, UnknownNameIsBlankInMenusWhileTheStatusItemShowsNone) {
  CreateItemView(app_, app_.MainItem());
  ImageRef image = ImageForSymbol(app_, "no.such.symbol");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->IsBlank());
  EXPECT_TRUE(Cached("no.such.symbol"));

  // A known symbol goes first, so the empty one read afterwards shows that it was cleared, not
  // that it was never set.
  SetStatusImage(app_, app_.MainItem().View, "cpu");
  EXPECT_EQ(platform_.Status().Symbol, "cpu");
  SetStatusImage(app_, app_.MainItem().View, "no.such.symbol");
  EXPECT_EQ(platform_.Status().Symbol, "");
}

TEST_F(SymbolImagesTest, FreeingAllIconsEmptiesBothContainers) {
  ImageRef held = ImageForSymbol(app_, "custom");
  FreeAllIcons(app_);
  EXPECT_TRUE(app_.images.IconPresetList.empty());
  EXPECT_TRUE(app_.images.SymbolImageCache.empty());
  EXPECT_TRUE(app_.images.Recency.empty());
  // -1 matches neither light nor dark: no icons are held for any appearance.
  EXPECT_EQ(app_.state.LastAppearance, -1);
  // Shared ownership: a holder's image stays intact after the cache lets go of it.
  EXPECT_TRUE(held->IsBlank());
}

// The settings window as the appearance refresh finds it: the icon choice and the table.
class AppearanceSwitchTest : public SymbolImagesTest {
 protected:
  void SetUp() override {
    {
      std::lock_guard lock(app_.state.StateLock);
      app_.state.ScriptList = testing::NumberedScripts(2);
      // One script uses a preset and the other a custom name, so a menu build goes through both
      // the preset list and the cache.
      app_.state.ScriptList[0].SymbolName = "cpu";
      app_.state.ScriptList[1].SymbolName = "custom.symbol";
      app_.state.Paused = 1;  // ticks then only look at the appearance
    }
    // The custom symbol has to be known here, or its image would be blank and InkOf would find no
    // pixel to read.
    platform_.SetKnownSymbols({"cpu", "custom.symbol", "wifi", std::string(kPausedSymbol)});
    CreateItemView(app_, app_.MainItem());
    WindowSpec window;
    window.Number = kSettingsWindow;
    ASSERT_TRUE(platform_.OpenWindow(window));
    ControlSpec choice;
    choice.Number = kIconPresetPopup;
    choice.Kind = ControlKind::kImagePopup;
    ASSERT_TRUE(platform_.CreateControl(kSettingsWindow, choice));
    ControlSpec table;
    table.Number = kScriptTable;
    table.Kind = ControlKind::kTable;
    ASSERT_TRUE(platform_.CreateControl(kSettingsWindow, table));
    RefreshIconsForAppearance(app_);  // the presets are current: nothing to do
    // Bare placeholders go in after the refresh above, so a later refill of the popup shows up as
    // texts and images.
    platform_.SetPopupItems(kIconPresetPopup, std::vector<PopupItem>(14));
  }
};

TEST_F(AppearanceSwitchTest, UnchangedAppearanceRebuildsNothing) {
  ImageRef preset = Preset(1).Image;
  ImageRef custom = ImageForSymbol(app_, "custom.symbol");
  RefreshTick(app_, app_.MainItem());
  EXPECT_EQ(Preset(1).Image, preset);
  EXPECT_EQ(ImageForSymbol(app_, "custom.symbol"), custom);
  // Still the placeholder from SetUp, so the popup was not refilled either.
  EXPECT_EQ(platform_.Control(kIconPresetPopup)->Items[1].Image, nullptr);
}

TEST_F(AppearanceSwitchTest, SwitchToDarkRebuildsPresetsCacheMenuAndIconChoice) {
  ImageRef light_preset = Preset(1).Image;
  ASSERT_TRUE(Cached("custom.symbol"));  // the menu build rendered it
  // A selection other than the first, to show that refilling the popup keeps it.
  ASSERT_TRUE(platform_.SelectPopupItem(kIconPresetPopup, 5));
  // A marker: a menu that is built anew loses this time and shows dashes again.
  SetStatusMenuItemText(app_.MainItem().View, kMenuUpdatedLine, "Updated: 12:00:00");
  app_.MainItem().View.Item->SetSymbol("");  // the refresh must set the item's image again

  platform_.SetAppearanceName("Adwaita-dark");
  RefreshTick(app_, app_.MainItem());

  EXPECT_EQ(app_.state.LastAppearance, 1);
  ASSERT_EQ(app_.images.IconPresetList.size(), 14u);
  // The rebuild makes new images and leaves the old ones alone, so the light preset held here
  // keeps its black ink.
  EXPECT_NE(Preset(1).Image, light_preset);
  EXPECT_EQ(InkOf(*Preset(1).Image), 255);
  EXPECT_EQ(InkOf(*light_preset), 0);

  // The cache was emptied; the rebuilt menu rendered the custom symbol again, in white.
  EXPECT_EQ(app_.images.SymbolImageCache.size(), 1u);
  const MenuItem* first = platform_.FindMenuItem(kMenuFirstScript);
  const MenuItem* second = platform_.FindMenuItem(kMenuFirstScript + 1);
  EXPECT_EQ(first->Image, Preset(1).Image);
  ASSERT_NE(second->Image, nullptr);
  EXPECT_EQ(InkOf(*second->Image), 255);
  EXPECT_EQ(platform_.FindMenuItem(kMenuUpdatedLine)->Text, "Updated: --:--:--");

  const HeadlessControl* choice = platform_.Control(kIconPresetPopup);
  ASSERT_EQ(choice->Items.size(), 14u);
  EXPECT_EQ(choice->Items[0].Text, "(none)");
  EXPECT_EQ(choice->Items[0].Image, nullptr);
  EXPECT_EQ(choice->Items[12].Text, "sun.max");
  EXPECT_EQ(choice->Items[1].Image, Preset(1).Image);
  EXPECT_EQ(choice->Value, 5);

  // Paused: the item shows that, in place of the script's symbol.
  EXPECT_EQ(platform_.Status().Symbol, kPausedSymbol);
}

TEST_F(AppearanceSwitchTest, IconChoiceWithoutSelectionSelectsTheFirstPreset) {
  // Nothing has been selected since SetUp, and the refresh is called directly, without a tick.
  platform_.SetAppearanceName("Adwaita-dark");
  RefreshIconsForAppearance(app_);
  EXPECT_EQ(platform_.Control(kIconPresetPopup)->Value, 0);
}

}  // namespace
}  // namespace tiloma
