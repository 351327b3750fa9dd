/*
 * Runs three status items on one headless platform and checks that each keeps its own script,
 * title, menu, timer and failure mark. The fixture writes a counter file for each script, starts
 * the app, swaps in three scripts and adds two pinned items. Each script prints its counter, so a
 * title such as "A 1" tells both which script ran and whether it ran since its file changed. The
 * tests act through menu choices, timers and events, pump until the expected title or mark
 * appears, and only then check that the other items stayed as they were.
 */
#include "app/tray_item.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/apply_state_change.h"
#include "app/event_loop.h"
#include "app/menu_commands.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "menubar/status_item.h"
#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using testing::HeadlessApp;

// The command reads its number from `file` at each run, so a test changes the output by writing
// the file and leaves the script alone. With a file that holds 1, the plain form of "A" prints "A
// 1"; the plugin form of "C" prints "C 1", a line of three dashes and "item 1", which become the
// title and one menu item.
ScriptEntry CountingScript(const std::string& name, const std::string& file, bool plugin) {
  ScriptEntry script;
  script.Name = name;
  script.IntervalSec = 3600;  // only the test refreshes
  script.TimeoutSec = 10;
  script.MaxLen = 45;
  script.EmptyText = "--";
  script.PluginOutput = plugin ? 1 : 0;
  // The name goes bare into the shell text, and for a plugin into printf's format, so keep it to
  // plain letters. The command substitution drops the file's trailing line feed.
  script.Command =
      plugin ? "n=$(cat '" + file + "'); printf '" + name + " %s\\n---\\nitem %s\\n' $n $n"
             : "echo " + name + " $(cat '" + file + "')";
  return script;
}

// What a person sees of a menu: each item's text and check, in order.
std::string Seen(const std::vector<MenuItem>& items) {
  // A checked item "B" without a submenu gives "B[x]{}|". The braces record the nesting, so an
  // item that moves into a submenu changes the string too.
  std::string seen;
  for (const MenuItem& item : items)
    seen += item.Text + (item.Checked ? "[x]" : "") + "{" + Seen(item.Submenu) + "}|";
  return seen;
}

// Three items on one in-memory platform: the tray's (following the active script) and two
// pinned ones; the second pinned one shows a plugin, so its menu changes with its output.
class ThreeItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files must exist before the first run, as the scripts read them with cat.
    for (int k = 0; k < 3; ++k)
      testing::WriteFile(Counter(k), "1\n");
    ASSERT_TRUE(StartUp(h_.app));
    {
      // The block lets go of the lock before ApplyStateChange is called.
      std::lock_guard lock(h_.app.state.StateLock);
      h_.app.state.ScriptList = {CountingScript("A", Counter(0), false),
                                 CountingScript("B", Counter(1), false),
                                 CountingScript("C", Counter(2), true)};
      h_.app.state.ActiveIndex = 0;
    }
    ApplyStateChange(h_.app, StateChange{});
    // The first pin gives its script by a position counted from one, so 2 is "B" at index 1. The
    // next pin has 0 there and finds its script by the name "C".
    second_ = AddPinnedItem(h_.app, ScriptPin{2, {}, {}});
    third_ = AddPinnedItem(h_.app, ScriptPin{0, "C", {}});
    ASSERT_NE(second_, nullptr);
    ASSERT_NE(third_, nullptr);
    // Every test starts from these titles, so a 2 seen later can only come from a run after the
    // files were rewritten.
    ASSERT_TRUE(PumpUntil([&] {
      return Title(0) == "A 1" && Title(second_->Key) == "B 1" && Title(third_->Key) == "C 1";
    }));
  }
  // Runs before the fixture's members are destroyed, so the app shuts down while h_ still holds
  // it.
  void TearDown() override { ShutDown(h_.app); }

  std::string Counter(int k) const { return h_.dir / ("count" + std::to_string(k)); }
  // `item` is the key of a status item; the tray's own item has the key 0.
  std::string Title(int64_t item) const { return h_.platform.Status(item).Title; }

  // Handles events as the loop does until `done` holds (or a generous deadline passes).
  bool PumpUntil(const std::function<bool()>& done) {
    return testing::PumpUntil(h_.app, h_.platform, done);
  }

  HeadlessApp h_;
  TrayItem* second_ = nullptr;
  TrayItem* third_ = nullptr;
};

TEST_F(ThreeItemsTest, EachItemIsMadeWithItsOwnStableIdInOrder) {
  std::vector<const HeadlessStatusItem*> live = h_.platform.LiveItems();
  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[0]->Spec.StableId, "");  // the program's own id, as ever
  EXPECT_NE(live[1]->Spec.StableId, "");
  EXPECT_NE(live[1]->Spec.StableId, live[2]->Spec.StableId);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(live[static_cast<size_t>(k)]->Spec.Order, k);
  // Derived from the script, not its place: the same script gives the same id.
  ScriptEntry b = CountingScript("B", Counter(1), false);
  EXPECT_EQ(live[1]->Spec.StableId, ItemStableId(b));
  // One more space in the command is enough for another id, so the command's text counts exactly
  // as written.
  b.Command += " ";
  EXPECT_NE(live[1]->Spec.StableId, ItemStableId(b));
  // Each menu checks the script its item shows.
  EXPECT_TRUE(h_.platform.FindMenuItem(kMenuFirstScript, 0)->Checked);
  // The script at index k has the menu command kMenuFirstScript + k, so "B" is + 1 and "C" is + 2.
  EXPECT_TRUE(h_.platform.FindMenuItem(kMenuFirstScript + 1, second_->Key)->Checked);
  EXPECT_FALSE(h_.platform.FindMenuItem(kMenuFirstScript, second_->Key)->Checked);
  EXPECT_TRUE(h_.platform.FindMenuItem(kMenuFirstScript + 2, third_->Key)->Checked);
}

TEST_F(ThreeItemsTest, ARefreshOfOneItemChangesOnlyThatItemsTitleAndMenu) {
  // Menus are compared as whole texts and title histories by length, both taken before anything
  // runs again.
  const std::string first_menu = Seen(h_.platform.Menu(0)->Items);
  const std::string second_menu = Seen(h_.platform.Menu(second_->Key)->Items);
  const size_t first_titles = h_.platform.Status(0).TitleHistory.size();
  const size_t second_titles = h_.platform.Status(second_->Key).TitleHistory.size();
  ASSERT_NE(h_.platform.FindMenuItem(kMenuFirstPluginItem, third_->Key), nullptr);
  EXPECT_EQ(h_.platform.FindMenuItem(kMenuFirstPluginItem, third_->Key)->Text, "item 1");
  EXPECT_EQ(h_.platform.FindMenuItem(kMenuFirstPluginItem, 0), nullptr);

  // All three files change, so an item that ran without being asked would show a 2.
  for (int k = 0; k < 3; ++k)
    testing::WriteFile(Counter(k), "2\n");
  // "Refresh Now" of the third item's own menu.
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow, third_->Key));
  ASSERT_TRUE(PumpUntil([&] { return Title(third_->Key) == "C 2"; }));
  EXPECT_EQ(h_.platform.FindMenuItem(kMenuFirstPluginItem, third_->Key)->Text, "item 2");
  EXPECT_EQ(Title(0), "A 1");
  EXPECT_EQ(Title(second_->Key), "B 1");
  EXPECT_EQ(h_.platform.Status(0).TitleHistory.size(), first_titles);
  EXPECT_EQ(h_.platform.Status(second_->Key).TitleHistory.size(), second_titles);
  EXPECT_EQ(Seen(h_.platform.Menu(0)->Items), first_menu);
  EXPECT_EQ(Seen(h_.platform.Menu(second_->Key)->Items), second_menu);

  // The second item's own timer: it alone runs again.
  h_.platform.FireTimer(second_->RefreshTimer.Number());
  ASSERT_TRUE(PumpUntil([&] { return Title(second_->Key) == "B 2"; }));
  EXPECT_EQ(Title(0), "A 1");
  EXPECT_EQ(Title(third_->Key), "C 2");

  // And the tray's item by its timer.
  h_.platform.FireTimer(h_.app.MainItem().RefreshTimer.Number());
  ASSERT_TRUE(PumpUntil([&] { return Title(0) == "A 2"; }));
  // One title was added for "B 2", and none when the tray's item ran.
  EXPECT_EQ(h_.platform.Status(second_->Key).TitleHistory.size(), second_titles + 1);
}

TEST_F(ThreeItemsTest, ASwitchMovesTheFollowingItemAndLeavesThePinnedOnes) {
  // The choice is made in the menu of item 0, the one item here that follows the active script.
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuFirstScript + 2, 0));
  ASSERT_TRUE(PumpUntil([&] { return Title(0) == "C 1"; }));
  EXPECT_EQ(Title(second_->Key), "B 1");
  EXPECT_TRUE(h_.platform.FindMenuItem(kMenuFirstScript + 2, 0)->Checked);
  EXPECT_TRUE(h_.platform.FindMenuItem(kMenuFirstScript + 1, second_->Key)->Checked);
}

TEST_F(ThreeItemsTest, TheWheelMovesTheFollowingItemItCameFromAndNoPinnedOne) {
  // Id carries the signed number of wheel steps and Item the key of the item under the pointer.
  auto scroll = [](int64_t steps, int64_t item) {
    Event event = Event::Custom(EventKind::kStatusItemScroll);
    event.Id = steps;
    event.Item = item;
    return event;
  };
  struct Case {
    Event event;
    int64_t active;  // from the one before
  };
  // The order matters, as each case starts from the index the last one left. From 0, a step
  // forward gives 1, a step back gives 0 again, and one more step back wraps round to 2, the last
  // of the three scripts.
  const Case cases[] = {
      {scroll(1, second_->Key), 0},  // pinned: keeps its script, and the tray's stays
      {scroll(-1, third_->Key), 0},
      {scroll(1, 999), 0},  // an item that is gone
      {scroll(1, 0), 1},
      {scroll(-1, 0), 0},
      {scroll(-1, 0), 2},
  };
  int step = 0;
  for (const Case& c : cases) {
    // The result is true in every case, also where the wheel moves nothing, so it does not tell
    // whether a switch took place.
    EXPECT_TRUE(DispatchEvent(h_.app, c.event));
    EXPECT_EQ(h_.app.state.ActiveIndex, c.active) << "step " << step++;
  }
  ASSERT_TRUE(PumpUntil([&] { return Title(0) == "C 1"; }));
  EXPECT_EQ(Title(second_->Key), "B 1");
  EXPECT_EQ(Title(third_->Key), "C 1");
  EXPECT_TRUE(h_.platform.FindMenuItem(kMenuFirstScript + 1, second_->Key)->Checked);
}

TEST_F(ThreeItemsTest, AFailedRunMarksOnlyItsOwnItemAndThePauseShowsOnEveryItem) {
  SetAttentionOnFailure(h_.app, true);
  {
    std::lock_guard lock(h_.app.state.StateLock);
    // The command is changed in place without ApplyStateChange, and the next run already uses it.
    // Index 1 is the script of the second item, and the exit status 3 makes its run a failure.
    h_.app.state.ScriptList[1].Command = "echo broken; exit 3";
  }
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow, second_->Key));
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(second_->Key).Attention; }));
  EXPECT_FALSE(h_.platform.Status(0).Attention);
  EXPECT_FALSE(h_.platform.Status(third_->Key).Attention);
  // A settings change looks again at every item's own last run.
  ApplyStateChange(h_.app, StateChange{});
  EXPECT_TRUE(h_.platform.Status(second_->Key).Attention);
  EXPECT_FALSE(h_.platform.Status(0).Attention);
  {
    std::lock_guard lock(h_.app.state.StateLock);
    h_.app.state.ScriptList[1].Command = "echo mended";
  }
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow, second_->Key));
  ASSERT_TRUE(PumpUntil([&] { return Title(second_->Key) == "mended"; }));
  EXPECT_FALSE(h_.platform.Status(second_->Key).Attention);

  h_.platform.SetKnownSymbols({std::string(kPausedSymbol)});
  TogglePause(h_.app);
  for (int64_t key : {int64_t{0}, second_->Key, third_->Key}) {
    // Nothing is pumped in between: the pause shows on the items by the time TogglePause returns.
    EXPECT_EQ(h_.platform.Status(key).Symbol, kPausedSymbol) << key;
    EXPECT_NE(h_.platform.Status(key).ToolTip.find("\nAuto-refresh paused"), std::string::npos)
        << key << ": " << h_.platform.Status(key).ToolTip;
  }
  TogglePause(h_.app);
  for (int64_t key : {int64_t{0}, second_->Key, third_->Key}) {
    EXPECT_EQ(h_.platform.Status(key).Symbol, "") << key;
    EXPECT_EQ(h_.platform.Status(key).ToolTip.find("paused"), std::string::npos) << key;
  }
}

TEST_F(ThreeItemsTest, EveryItemsMenuHasTheMiddleClickAndAPluginsTheHeading) {
  for (int64_t key : {int64_t{0}, second_->Key, third_->Key}) {
    // The count covers the top level of the menu. Exactly one item may take the middle click, and
    // the check after the loop shows that it is the refresh.
    int middle = 0;
    for (const MenuItem& item : h_.platform.Menu(key)->Items)
      middle += item.MiddleClick ? 1 : 0;
    EXPECT_EQ(middle, 1) << key;
    EXPECT_TRUE(h_.platform.FindMenuItem(kMenuRefreshNow, key)->MiddleClick) << key;
  }
  // Only the plugin's item has items of a plugin above its own.
  const MenuItem* heading = h_.platform.FindMenuItem(kMenuOwnItemsHeader, third_->Key);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->Text, "Tiloma");
  EXPECT_FALSE(heading->Enabled);
  EXPECT_EQ(h_.platform.FindMenuItem(kMenuOwnItemsHeader, 0), nullptr);
  EXPECT_EQ(h_.platform.FindMenuItem(kMenuOwnItemsHeader, second_->Key), nullptr);
}

}  // namespace
}  // namespace tiloma
