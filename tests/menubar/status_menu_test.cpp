#include "menubar/status_menu.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/app.h"
#include "menubar/status_item.h"
#include "menubar/symbol_images.h"
#include "platform/terminal/terminal_platform.h"
#include "support/headless_platform.h"
#include "support/menubar_texts.h"

namespace tiloma {
namespace {

using testing::EnglishMenuTexts;
using testing::NumberedScripts;

class StatusMenuTest : public ::testing::Test {
 protected:
  StatusMenuTest() : platform_(HeadlessOptions{}), app_(platform_) {
    app_.strings.Texts = EnglishMenuTexts();
    UseStrings(app_, app_.strings);
    BuildIconPresets(app_);
    // A menu belongs to its item: the item's view comes first.
    app_.MainItem().View.Item = platform_.CreateStatusItem(StatusItemSpec{});
  }

  void SetScripts(ScriptList scripts, int64_t active = 0) {
    std::lock_guard lock(app_.state.StateLock);
    app_.state.ScriptList = std::move(scripts);
    app_.state.ActiveIndex = active;
  }

  const std::vector<MenuItem>& Items() {
    EXPECT_NE(platform_.Menu(), nullptr);
    static const std::vector<MenuItem> kNone;
    return platform_.Menu() ? platform_.Menu()->Items : kNone;
  }

  std::vector<const MenuItem*> ScriptItems() {
    std::vector<const MenuItem*> found;
    for (const MenuItem& item : Items()) {
      if (item.ItemType == MenuItem::Type::kItem && item.Id >= kMenuFirstScript)
        found.push_back(&item);
    }
    return found;
  }

  HeadlessPlatform platform_;
  App app_;
};

// Type and id of each item, "-" for a separator and ">" for the submenu opener.
std::string Shape(const std::vector<MenuItem>& items) {
  std::string shape;
  for (const MenuItem& item : items) {
    if (!shape.empty())
      shape += ' ';
    switch (item.ItemType) {
      case MenuItem::Type::kSeparator:
        shape += '-';
        break;
      case MenuItem::Type::kSubmenu:
        shape += '>';
        break;
      case MenuItem::Type::kItem:
        shape += std::to_string(item.Id);
        break;
    }
  }
  return shape;
}

TEST_F(StatusMenuTest, HasEveryItemInOrderWithItsTextAndState) {
  SetScripts(NumberedScripts(2));
  BuildItemMenu(app_, app_.MainItem());

  const std::vector<MenuItem>& items = Items();
  EXPECT_EQ(Shape(items), "1 - 1000 1001 - 3 4 - 5 6 - 7 - 11 - 12 - > - 15");
  struct Expected {
    int64_t id;
    std::string text;
    bool enabled;
  };
  const Expected expected[] = {
      {1, "Updated: --:--:--", false},
      {1000, "Script 1", true},
      {1001, "Script 2", true},
      {3, "Run Next Script", true},
      {4, "Copy Last Script Output", true},
      {5, "Pause Auto-Refresh", true},
      {6, "Refresh Script Now", true},
      {7, "Script Settings...", true},
      {11, "Buy me a Coffee...", true},
      {12, "Start at Login", true},
      {15, "Quit", true},
      {10, "About...", true},
      {8, "Export Scripts...", true},
      {9, "Import Scripts...", true},
      {13, "Give me feedback...", true},
      {14, "Check for updates...", true},
  };
  for (const Expected& e : expected) {
    const MenuItem* item = platform_.FindMenuItem(e.id);
    ASSERT_NE(item, nullptr) << e.id;
    EXPECT_EQ(item->Text, e.text) << e.id;
    EXPECT_EQ(item->Enabled, e.enabled) << e.id;
  }

  const MenuItem& more = items[items.size() - 3];
  ASSERT_EQ(more.ItemType, MenuItem::Type::kSubmenu);
  EXPECT_EQ(more.Text, "More...");
  EXPECT_EQ(Shape(more.Submenu), "10 - 8 9 - 13 - 14");
}

TEST_F(StatusMenuTest, ShowsAtMostSixteenScriptsAndCountsTheRest) {
  struct Case {
    size_t scripts;
    size_t shown;
    std::string more;  // empty: no item 101
  };
  const Case cases[] = {
      {1, 1, ""},
      {16, 16, ""},
      {17, 16, "... (1 more in Settings)"},
      {40, 16, "... (24 more in Settings)"},
  };
  for (const Case& c : cases) {
    SetScripts(NumberedScripts(c.scripts));
    BuildItemMenu(app_, app_.MainItem());
    std::vector<const MenuItem*> scripts = ScriptItems();
    // Item 101 is itself above 1000; only the script items count here.
    std::erase_if(scripts, [](const MenuItem* item) { return item->Id == kMenuMoreScripts; });
    ASSERT_EQ(scripts.size(), c.shown) << c.scripts;
    EXPECT_EQ(scripts.back()->Id, kMenuFirstScript + static_cast<int64_t>(c.shown) - 1);
    EXPECT_EQ(scripts.back()->Text, "Script " + std::to_string(c.shown));

    const MenuItem* more = platform_.FindMenuItem(kMenuMoreScripts);
    if (c.more.empty()) {
      EXPECT_EQ(more, nullptr) << c.scripts;
      continue;
    }
    ASSERT_NE(more, nullptr) << c.scripts;
    EXPECT_EQ(more->Text, c.more);
    EXPECT_FALSE(more->Enabled);
    // It closes the script items, directly before their separator.
    EXPECT_EQ(&Items()[2 + c.shown], more);
    EXPECT_EQ(Items()[3 + c.shown].ItemType, MenuItem::Type::kSeparator);
  }
}

TEST_F(StatusMenuTest, ChecksOnlyTheActiveScriptWhenItIsShown) {
  struct Case {
    size_t scripts;
    int64_t active;
    int64_t checked_id;  // 0: no script item checked
  };
  const Case cases[] = {
      {5, 0, 1000}, {5, 3, 1003}, {20, 15, 1015}, {20, 16, 0},  // the 17th script has no item
      {40, 39, 0},
  };
  for (const Case& c : cases) {
    SetScripts(NumberedScripts(c.scripts), c.active);
    BuildItemMenu(app_, app_.MainItem());
    int64_t checked = 0;
    int checked_count = 0;
    for (const MenuItem* item : ScriptItems()) {
      if (item->Checked) {
        checked = item->Id;
        ++checked_count;
      }
    }
    EXPECT_EQ(checked, c.checked_id) << c.scripts << "/" << c.active;
    EXPECT_LE(checked_count, 1);
  }
}

TEST_F(StatusMenuTest, ScriptItemsAndStartAtLoginAreCheckItemsEvenWhileUnchecked) {
  SetScripts(NumberedScripts(3), 1);
  app_.state.StartAtLogin = false;
  BuildItemMenu(app_, app_.MainItem());
  for (const MenuItem* item : ScriptItems())
    EXPECT_TRUE(item->Toggle) << item->Id;
  EXPECT_TRUE(platform_.FindMenuItem(kMenuStartAtLogin)->Toggle);
  EXPECT_FALSE(platform_.FindMenuItem(kMenuStartAtLogin)->Checked);
  for (int64_t id : {kMenuRunNext, kMenuPauseResume, kMenuQuit, kMenuAbout})
    EXPECT_FALSE(platform_.FindMenuItem(id)->Toggle) << id;
}

TEST_F(StatusMenuTest, ActiveIndexOutsideTheListIsResetToTheFirstScript) {
  for (int64_t active : {-1, 5, 99}) {
    SetScripts(NumberedScripts(5), active);
    BuildItemMenu(app_, app_.MainItem());
    EXPECT_TRUE(platform_.FindMenuItem(1000)->Checked) << active;
    std::lock_guard lock(app_.state.StateLock);
    EXPECT_EQ(app_.state.ActiveIndex, 0);
  }
}

// A terminal's line and a bar's blocks show no menu: none is built, but the state that a build
// puts right still is, and the item still takes its menu's texts and checks.
TEST(StatusMenuOfTerminalItems, BuildsNoMenuButStillResetsTheActiveIndex) {
  for (bool blocks : {false, true}) {
    TerminalOptions options;
    options.Blocks = blocks;
    TerminalPlatform platform(std::move(options));
    App app(platform);
    app.strings.Texts = EnglishMenuTexts();
    UseStrings(app, app.strings);
    TrayItem& item = app.MainItem();
    item.View.Item = platform.CreateStatusItem(StatusItemSpec{});
    ASSERT_NE(item.View.Item, nullptr) << blocks;
    EXPECT_FALSE(item.View.Item->ShowsMenu()) << blocks;
    {
      std::lock_guard lock(app.state.StateLock);
      app.state.ScriptList = NumberedScripts(3);
      for (ScriptEntry& script : app.state.ScriptList)
        script.SymbolName = "cpu";
      app.state.ActiveIndex = 7;
    }
    BuildItemMenu(app, item);
    EXPECT_TRUE(item.View.MenuExists) << blocks;
    EXPECT_TRUE(app.images.SymbolImageCache.empty()) << blocks;  // no script images drawn
    std::lock_guard lock(app.state.StateLock);
    EXPECT_EQ(app.state.ActiveIndex, 0) << blocks;
  }
}

TEST_F(StatusMenuTest, EmptyScriptListLeavesTwoSeparatorsTogether) {
  SetScripts({});
  BuildItemMenu(app_, app_.MainItem());
  EXPECT_EQ(Shape(Items()), "1 - - 3 4 - 5 6 - 7 - 11 - 12 - > - 15");
}

TEST_F(StatusMenuTest, RebuildShowsResumeWhilePausedAndResetsTheHeaderLine) {
  SetScripts(NumberedScripts(3));
  BuildItemMenu(app_, app_.MainItem());
  SetStatusMenuItemText(app_.MainItem().View, kMenuUpdatedLine, "Updated: 12:00:00");
  EXPECT_EQ(platform_.FindMenuItem(kMenuUpdatedLine)->Text, "Updated: 12:00:00");
  {
    std::lock_guard lock(app_.state.StateLock);
    app_.state.Paused = 1;
  }
  BuildItemMenu(app_, app_.MainItem());
  EXPECT_EQ(platform_.FindMenuItem(kMenuPauseResume)->Text, "Resume Auto-Refresh");
  EXPECT_EQ(platform_.FindMenuItem(kMenuUpdatedLine)->Text, "Updated: --:--:--");
}

TEST_F(StatusMenuTest, StartAtLoginCheckMarkFollowsTheStateAndTheSetter) {
  app_.state.StartAtLogin = true;
  BuildItemMenu(app_, app_.MainItem());
  EXPECT_TRUE(platform_.FindMenuItem(kMenuStartAtLogin)->Checked);
  SetStatusMenuItemCheck(app_.MainItem().View, kMenuStartAtLogin, false);
  EXPECT_FALSE(platform_.FindMenuItem(kMenuStartAtLogin)->Checked);
  SetStatusMenuItemText(app_.MainItem().View, kMenuAbout, "About Tiloma");  // inside the submenu
  EXPECT_EQ(platform_.FindMenuItem(kMenuAbout)->Text, "About Tiloma");
}

TEST_F(StatusMenuTest, GermanTextsOfPauseAndOfTheCountLine) {
  app_.strings.LanguageCode = "de";
  app_.strings.Texts["43"] = "Auto-Refresh pausieren";
  app_.strings.Texts["46"] = " weitere in Einstellungen)";
  UseStrings(app_, app_.strings);
  SetScripts(NumberedScripts(19));
  BuildItemMenu(app_, app_.MainItem());
  EXPECT_EQ(platform_.FindMenuItem(kMenuPauseResume)->Text, "Auto-Refresh pausieren");
  EXPECT_EQ(platform_.FindMenuItem(kMenuMoreScripts)->Text, "... (3 weitere in Einstellungen)");
}

TEST_F(StatusMenuTest, ScriptItemsCarryTheirSymbolImage) {
  ScriptList scripts = NumberedScripts(3);
  scripts[0].SymbolName = "";
  scripts[1].SymbolName = "cpu";
  scripts[2].SymbolName = " no.such.symbol ";
  SetScripts(scripts);
  BuildItemMenu(app_, app_.MainItem());
  std::vector<const MenuItem*> items = ScriptItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Image, nullptr);
  EXPECT_EQ(items[1]->Image, app_.images.IconPresetList[1].Image);
  ASSERT_NE(items[2]->Image, nullptr);
  EXPECT_TRUE(items[2]->Image->IsBlank());
}

TEST_F(StatusMenuTest, MenuIsAttachedOnlyOnceAStatusItemExists) {
  DestroyStatusItem(app_.MainItem().View);
  SetScripts(NumberedScripts(2));
  BuildItemMenu(app_, app_.MainItem());
  EXPECT_FALSE(app_.MainItem().View.MenuExists);  // nothing to show it on
  EXPECT_FALSE(platform_.MenuAttached());
  CreateItemView(app_, app_.MainItem());
  EXPECT_TRUE(platform_.MenuAttached());
  EXPECT_TRUE(platform_.ChooseMenuItem(1001));
  EXPECT_FALSE(platform_.ChooseMenuItem(kMenuUpdatedLine));  // disabled
}

}  // namespace
}  // namespace tiloma
