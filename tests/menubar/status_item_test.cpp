#include "menubar/status_item.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/app.h"
#include "menubar/status_menu.h"
#include "support/headless_platform.h"
#include "support/menubar_texts.h"

namespace tiloma {
namespace {

class StatusItemTest : public ::testing::Test {
 protected:
  StatusItemTest() : platform_(HeadlessOptions{}), app_(platform_) {
    app_.strings.Texts = testing::EnglishMenuTexts();
    UseStrings(app_, app_.strings);
  }

  void SetScript(std::string name, std::string description, int64_t show_tooltips = 1) {
    std::lock_guard lock(app_.state.StateLock);
    app_.state.ScriptList = testing::NumberedScripts(1);
    app_.state.ScriptList[0].Name = std::move(name);
    app_.state.ScriptList[0].Description = std::move(description);
    app_.state.ShowToolTips = show_tooltips;
  }

  HeadlessPlatform platform_;
  App app_;
};

TEST_F(StatusItemTest, CreationClampsTheStoredFontAndShowsStarting) {
  SetScript("Load", "Load average");
  {
    std::lock_guard lock(app_.state.StateLock);
    app_.state.FontSizePt = 20;
  }
  CreateItemView(app_, app_.MainItem());
  EXPECT_TRUE((app_.MainItem().View.Item != nullptr));
  {
    std::lock_guard lock(app_.state.StateLock);
    EXPECT_EQ(app_.state.FontSizePt, 13);
  }
  const HeadlessStatusItem& item = platform_.Status();
  EXPECT_EQ(item.FontPoints, 13.0);
  EXPECT_EQ(item.Title, "Starting...");
  EXPECT_EQ(item.Symbol, "");
  EXPECT_EQ(item.ToolTip, "Load");  // the description waits for the first result
  EXPECT_TRUE(platform_.MenuAttached());
}

TEST_F(StatusItemTest, FontSizeIsClampedToTenThroughThirteen) {
  CreateItemView(app_, app_.MainItem());
  struct Case {
    int64_t requested;
    double shown;
  };
  const Case cases[] = {{9, 10}, {14, 13}, {-5, 10}, {10, 10}, {12, 12}, {13, 13}, {1000, 13}};
  for (const Case& c : cases) {
    SetStatusFont(app_.MainItem().View, c.requested);
    EXPECT_EQ(platform_.Status().FontPoints, c.shown) << c.requested;
  }
}

TEST_F(StatusItemTest, ToolTipShowsTheTrimmedNameAndTheDescriptionOnlyWhenAsked) {
  CreateItemView(app_, app_.MainItem());
  struct Case {
    std::string name;
    std::string description;
    int64_t show_tooltips;
    bool with_description;
    std::string expected;
  };
  const Case cases[] = {
      {"Load", "Load average", 1, true, "Load\nLoad average"},
      {"Load", "Load average", 1, false, "Load"},
      {"Load", "Load average", 0, true, ""},
      {"Load", "   ", 1, true, "Load"},
      {"  Padded  ", "", 1, false, "Padded"},
      {"Load", "  two\nlines  ", 1, true, "Load\n  two\nlines"},
  };
  for (const Case& c : cases) {
    SetScript(c.name, c.description, c.show_tooltips);
    RefreshStatusToolTip(app_, app_.MainItem().View, ItemScript(app_, app_.MainItem()),
                         c.with_description);
    EXPECT_EQ(platform_.Status().ToolTip, c.expected) << c.name << "|" << c.description;
  }
}

TEST_F(StatusItemTest, ToolTipOfAnEmptyListShowsTheFallbackScript) {
  CreateItemView(app_, app_.MainItem());
  {
    std::lock_guard lock(app_.state.StateLock);
    app_.state.ScriptList.clear();
  }
  RefreshStatusToolTip(app_, app_.MainItem().View, ItemScript(app_, app_.MainItem()), true);
  EXPECT_EQ(platform_.Status().ToolTip, "Default");
}

TEST_F(StatusItemTest, ImageIsRemovedByAnEmptyOrUnknownName) {
  CreateItemView(app_, app_.MainItem());
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {{" cpu ", "cpu"}, {"   ", ""},    {"wifi", "wifi"},
                        {"", ""},         {"cpu", "cpu"}, {"no.such.symbol", ""}};
  for (const Case& c : cases) {
    SetStatusImage(app_, app_.MainItem().View, c.name);
    EXPECT_EQ(platform_.Status().Symbol, c.shown) << "'" << c.name << "'";
  }
}

TEST_F(StatusItemTest, TitleIsSetUnchanged) {
  CreateItemView(app_, app_.MainItem());
  SetStatusTitle(app_.MainItem().View, "  a | b  ");
  EXPECT_EQ(platform_.Status().Title, "  a | b  ");
  SetStatusTitle(app_.MainItem().View, "");
  EXPECT_EQ(platform_.Status().Title, "");
}

TEST_F(StatusItemTest, RemovalLeavesTheOperationsWithoutEffect) {
  CreateItemView(app_, app_.MainItem());
  DestroyStatusItem(app_.MainItem().View);
  EXPECT_FALSE((app_.MainItem().View.Item != nullptr));
  EXPECT_FALSE(platform_.Status().Exists);
  size_t titles = platform_.Status().TitleHistory.size();
  SetStatusTitle(app_.MainItem().View, "late");
  EXPECT_EQ(platform_.Status().TitleHistory.size(), titles);
}

}  // namespace
}  // namespace tiloma
