#include "app/panel_items.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/apply_state_change.h"
#include "app/event_loop.h"
#include "app/settings_reload.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "base/script_fields.h"
#include "exec/thread_facility.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/settings_window.h"
#include "support/exec_test_support.h"
#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using testing::HeadlessApp;

ScriptEntry Script(const std::string& name, const std::string& command, bool own) {
  ScriptEntry script = DefaultScript();
  script.Name = name;
  script.Command = command;
  script.IntervalSec = 3600;  // only the test refreshes
  script.TimeoutSec = 10;
  script.PanelItem = own ? 1 : 0;
  return script;
}

// Prints the script's name and the number in its counter file.
ScriptEntry Counting(const std::string& name, const std::string& counter, bool own) {
  return Script(name, "echo " + name + " $(cat '" + counter + "')", own);
}

// The tray with scripts M (the active one, no item of its own) and B, C, D with items of their
// own; each prints its name and its counter file.
class PanelItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"M", "B", "C", "D", "E"})
      testing::WriteFile(Counter(name), "1\n");
    h_.app.RunsOnLoop = Kind() == exec_test::RunKind::kLoop;
    ASSERT_TRUE(StartUp(h_.app));
    SetList({Counting("M", Counter("M"), false), Counting("B", Counter("B"), true),
             Counting("C", Counter("C"), true), Counting("D", Counter("D"), true)});
    ASSERT_TRUE(PumpUntil([&] { return TitlesInOrder() == "M 1|B 1|C 1|D 1|"; }))
        << TitlesInOrder();
  }
  void TearDown() override { ShutDown(h_.app); }
  virtual exec_test::RunKind Kind() const { return exec_test::RunKind::kThread; }

  std::string Counter(const std::string& name) const { return h_.dir / ("count" + name); }

  // Replaces the list as the settings window or a reload does, through the one apply sequence.
  void SetList(ScriptList list, bool restart = true) {
    {
      std::lock_guard lock(h_.app.state.StateLock);
      h_.app.state.ScriptList = std::move(list);
      h_.app.state.ActiveIndex = 0;
    }
    StateChange change;
    change.Restart = restart;
    ApplyStateChange(h_.app, change);
  }
  void Edit(const std::function<void(ScriptList&)>& edit, bool restart = false) {
    ScriptList list;
    {
      std::lock_guard lock(h_.app.state.StateLock);
      list = h_.app.state.ScriptList;
    }
    edit(list);
    SetList(std::move(list), restart);
  }

  // The live status items in the order they were made, as a panel registers them.
  std::string TitlesInOrder() const {
    std::string titles;
    for (const HeadlessStatusItem* item : h_.platform.LiveItems())
      titles += item->Title + "|";
    return titles;
  }
  int64_t KeyOf(const std::string& name) const {
    for (const auto& item : h_.app.Items) {
      if (item->OwnPanelItem && item->Shown.PresentedScript.Name == name)
        return item->Key;
    }
    return -1;
  }
  const HeadlessStatusItem* View(const std::string& name) const {
    return &h_.platform.Status(KeyOf(name));
  }

  bool PumpUntil(const std::function<bool()>& done) {
    return testing::PumpUntil(h_.app, h_.platform, done);
  }

  HeadlessApp h_;
};

TEST_F(PanelItemsTest, EachCheckedScriptHasAnItemInListOrderWithItsOwnIdAndMenu) {
  std::vector<const HeadlessStatusItem*> live = h_.platform.LiveItems();
  ASSERT_EQ(live.size(), 4u);
  EXPECT_EQ(live[0]->Spec.StableId, "");
  const char* names[] = {"B", "C", "D"};
  for (size_t k = 1; k < 4; ++k) {
    EXPECT_EQ(live[k]->Spec.Order, static_cast<int>(k));
    EXPECT_EQ(live[k]->Spec.StableId,
              ItemStableId(Counting(names[k - 1], Counter(names[k - 1]), true)));
  }
  // The own item's menu: what acts on it, no script list, no switching.
  std::string seen;
  for (const MenuItem& item : h_.platform.Menu(KeyOf("C"))->Items)
    seen += (item.Id == kMenuUpdatedLine ? "Updated" : item.Text) + "|";
  EXPECT_EQ(seen,
            "Updated||Refresh Script Now|Pause Auto-Refresh|Copy Last Script Output||"
            "Script Settings...|Remove from Panel||Quit|")
      << seen;
  EXPECT_TRUE(h_.platform.FindMenuItem(kMenuRefreshNow, KeyOf("C"))->MiddleClick);
  // The main item's menu is as it was.
  EXPECT_NE(h_.platform.FindMenuItem(kMenuFirstScript + 3, 0), nullptr);
  EXPECT_EQ(h_.platform.FindMenuItem(kMenuRemoveFromPanel, 0), nullptr);
}

TEST_F(PanelItemsTest, EachItemRefreshesOnItsOwnAndKeepsItsScriptAgainstSwitches) {
  for (const char* name : {"M", "B", "C", "D"})
    testing::WriteFile(Counter(name), "2\n");
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow, KeyOf("C")));
  ASSERT_TRUE(PumpUntil([&] { return View("C")->Title == "C 2"; }));
  EXPECT_EQ(TitlesInOrder(), "M 1|B 1|C 2|D 1|");
  h_.platform.FireTimer(FindItem(h_.app, KeyOf("D"))->RefreshTimer.Number());
  ASSERT_TRUE(PumpUntil([&] { return View("D")->Title == "D 2"; }));
  EXPECT_EQ(TitlesInOrder(), "M 1|B 1|C 2|D 2|");

  // A switch or "next" sent to an own item (a stale or forged click) moves nothing.
  for (int64_t id : {kMenuFirstScript + 2, kMenuRunNext, kMenuRunPrevious}) {
    Event click = Event::MenuCommand(id);
    click.Item = KeyOf("B");
    DispatchEvent(h_.app, click);
    EXPECT_EQ(h_.app.state.ActiveIndex, 0) << id;
  }
  // A switch of the main item leaves the others alone; B's own item runs B for both.
  const size_t c_titles = View("C")->TitleHistory.size();
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuFirstScript + 1, 0));
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(0).Title == "B 2"; }));
  EXPECT_EQ(View("B")->Title, "B 2");
  EXPECT_EQ(View("C")->TitleHistory.size(), c_titles);
  EXPECT_EQ(View("D")->Title, "D 2");
}

TEST_F(PanelItemsTest, ChangesOfTheListAddAndRemoveItemsAndLeaveTheOthersAlone) {
  const HeadlessStatusItem* b = View("B");
  const HeadlessStatusItem* c = View("C");
  const HeadlessStatusItem* d = View("D");
  const size_t b_titles = b->TitleHistory.size();

  // Unchecked: its item goes, the others keep theirs.
  Edit([](ScriptList& list) { list[2].PanelItem = 0; });
  EXPECT_EQ(TitlesInOrder(), "M 1|B 1|D 1|");
  EXPECT_EQ(View("B"), b);
  EXPECT_EQ(View("D"), d);
  EXPECT_FALSE(c->Exists);

  // Checked again: it comes back at its place; the one before it stays, the one after it is
  // registered again behind it (with the title it had).
  Edit([](ScriptList& list) { list[2].PanelItem = 1; });
  ASSERT_TRUE(PumpUntil([&] { return TitlesInOrder() == "M 1|B 1|C 1|D 1|"; })) << TitlesInOrder();
  EXPECT_EQ(View("B"), b);
  EXPECT_NE(View("D"), d);
  EXPECT_FALSE(d->Exists);
  EXPECT_EQ(b->TitleHistory.size(), b_titles);  // no flicker, no rerun

  // A new script at the end: only its item is new.
  testing::WriteFile(Counter("E"), "1\n");
  c = View("C");
  d = View("D");
  Edit([&](ScriptList& list) { list.push_back(Counting("E", Counter("E"), true)); });
  ASSERT_TRUE(PumpUntil([&] { return TitlesInOrder() == "M 1|B 1|C 1|D 1|E 1|"; }))
      << TitlesInOrder();
  EXPECT_EQ(View("B"), b);
  EXPECT_EQ(View("C"), c);
  EXPECT_EQ(View("D"), d);

  // Deleted: gone; an unrelated edit (the main script's prefix) changes no item.
  Edit([](ScriptList& list) { list.erase(list.begin() + 1); });
  EXPECT_EQ(TitlesInOrder(), "M 1|C 1|D 1|E 1|");
  Edit([](ScriptList& list) { list[0].Prefix = "> "; });
  EXPECT_EQ(View("C"), c);
  EXPECT_EQ(View("E")->Spec.Order, 4);
}

TEST_F(PanelItemsTest, AReorderKeepsEveryIdAndRegistersTheMovedItemsInTheNewOrder) {
  const HeadlessStatusItem* b = View("B");
  const std::string c_id = View("C")->Spec.StableId;
  const std::string d_id = View("D")->Spec.StableId;
  const int64_t c_key = KeyOf("C");
  // D moves up above C.
  Edit([](ScriptList& list) { std::swap(list[2], list[3]); });
  EXPECT_EQ(TitlesInOrder(), "M 1|B 1|D 1|C 1|");
  EXPECT_EQ(View("B"), b);
  EXPECT_EQ(View("D")->Spec.StableId, d_id);
  EXPECT_EQ(View("C")->Spec.StableId, c_id);
  EXPECT_EQ(KeyOf("C"), c_key);  // the same item, with its run and title
  EXPECT_LT(View("D")->Spec.Order, View("C")->Spec.Order);
  // Its refresh still reaches it.
  testing::WriteFile(Counter("C"), "5\n");
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow, KeyOf("C")));
  ASSERT_TRUE(PumpUntil([&] { return TitlesInOrder() == "M 1|B 1|D 1|C 5|"; })) << TitlesInOrder();
}

// A rename or an edit of the command makes another script to a panel: the old item goes and
// one with the new id comes at the same place.
TEST_F(PanelItemsTest, ARenameMakesANewItemAtTheSamePlace) {
  const std::string old_id = View("C")->Spec.StableId;
  Edit([](ScriptList& list) { list[2].Name = "C2"; });
  ASSERT_TRUE(PumpUntil([&] { return KeyOf("C2") != -1 && View("C2")->Title == "C 1"; }));
  EXPECT_EQ(TitlesInOrder(), "M 1|B 1|C 1|D 1|");
  EXPECT_NE(View("C2")->Spec.StableId, old_id);
  EXPECT_EQ(KeyOf("C"), -1);
}

// A hand edit of the file, as live reload applies it: C's line goes, E's group gains one.
TEST_F(PanelItemsTest, AHandEditOfTheFileAddsAndRemovesItems) {
  const HeadlessStatusItem* b = View("B");
  const HeadlessStatusItem* d = View("D");
  std::string text = testing::ReadFile(h_.app.state.SettingsPath);
  const size_t c_group = text.find("Name = C\n");
  ASSERT_NE(c_group, std::string::npos) << text;
  const size_t c_line = text.find("PanelItem = 1\n", c_group);
  ASSERT_NE(c_line, std::string::npos);
  text.erase(c_line, std::string("PanelItem = 1\n").size());
  testing::WriteFile(h_.app.state.SettingsPath, text);
  ASSERT_TRUE(ReloadSettingsFile(h_.app, h_.app.state.SettingsPath, std::nullopt));
  EXPECT_EQ(TitlesInOrder(), "M 1|B 1|D 1|");
  EXPECT_EQ(View("B"), b);
  EXPECT_EQ(View("D"), d);
  // And the file keeps the bytes it was given: nothing is written back.
  EXPECT_EQ(testing::ReadFile(h_.app.state.SettingsPath), text);
}

// Both kinds of run: a worker thread's, and one on the main loop.
class RemovedItemRunTest : public PanelItemsTest,
                           public ::testing::WithParamInterface<exec_test::RunKind> {
 protected:
  exec_test::RunKind Kind() const override { return GetParam(); }
};

TEST_P(RemovedItemRunTest, ARunOfARemovedItemIsDroppedAndClicksForItReachNothing) {
  const std::string go = h_.dir / "go";
  Edit([&](ScriptList& list) {
    list[2].Command = "while [ ! -e '" + go + "' ]; do sleep 0.02; done; echo late";
  });
  // The edit made a new item whose first run now waits.
  const int64_t waiting = KeyOf("C");
  ASSERT_NE(waiting, -1);
  TrayItem* item = FindItem(h_.app, waiting);
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard lock(h_.app.state.StateLock);
    return item->Run.WorkerRunning;
  }));
  Edit([](ScriptList& list) { list.erase(list.begin() + 2); });
  EXPECT_EQ(FindItem(h_.app, waiting), nullptr);
  if (GetParam() == exec_test::RunKind::kThread) {
    ASSERT_EQ(h_.app.RetiredWorkers.size(), 1u);
    const ThreadHandle worker = h_.app.RetiredWorkers.front();
    testing::WriteFile(go, "");
    ASSERT_TRUE(WaitThread(worker, 20000));
  } else {
    // The run goes on without its item, as a worker would.
    ASSERT_EQ(h_.app.LoopRuns.count(waiting), 1u);
    testing::WriteFile(go, "");
    ASSERT_TRUE(PumpUntil([&] { return h_.app.LoopRuns.empty(); }));
  }
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.QueuedEventCount() == 0; }));
  EXPECT_EQ(TitlesInOrder(), "M 1|B 1|D 1|");

  // Every command of the gone item's menu does nothing.
  for (int64_t id : {kMenuRefreshNow, kMenuRemoveFromPanel, kMenuSettings, kMenuQuit}) {
    Event click = Event::MenuCommand(id);
    click.Item = waiting;
    EXPECT_TRUE(DispatchEvent(h_.app, click)) << id;
  }
  EXPECT_FALSE(h_.app.state.QuitRequested);
  EXPECT_FALSE(h_.platform.WindowExists(kSettingsWindow));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemovedItemRunTest,
                         ::testing::Values(exec_test::RunKind::kThread, exec_test::RunKind::kLoop),
                         exec_test::RunKindName);

TEST_F(PanelItemsTest, RemoveFromPanelTurnsTheSettingOffAndSavesIt) {
  const HeadlessStatusItem* b = View("B");
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRemoveFromPanel, KeyOf("C")));
  ASSERT_TRUE(PumpUntil([&] { return KeyOf("C") == -1; }));
  EXPECT_EQ(TitlesInOrder(), "M 1|B 1|D 1|");
  EXPECT_EQ(View("B"), b);
  EXPECT_EQ(h_.app.state.ScriptList[2].PanelItem, 0);
  const std::string file = testing::ReadFile(h_.app.state.SettingsPath);
  // Kept only when on: B and D have it, C no longer.
  size_t count = 0;
  for (size_t at = file.find("PanelItem"); at != std::string::npos;
       at = file.find("PanelItem", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << file;
  EXPECT_NE(file.find("PanelItem = 1"), std::string::npos) << file;
}

TEST_F(PanelItemsTest, SettingsFromAnOwnItemOpensTheWindowOnItsScript) {
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuSettings, KeyOf("D")));
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.WindowExists(kSettingsWindow); }));
  EXPECT_EQ(h_.platform.ControlText(kNameField), "D");
  EXPECT_EQ(h_.platform.ControlValue(kPanelItemCheck), 1);
  // The window's row is the active script, as for every selection in it: the main item
  // shows it too.
  EXPECT_EQ(h_.app.state.ActiveIndex, 3);
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(0).Title == "D 1"; }));
  EXPECT_TRUE(h_.platform.FindMenuItem(kMenuFirstScript + 3, 0)->Checked);
  // Unchecked there and saved: the item goes, the window stays on its script.
  ASSERT_TRUE(h_.platform.SetCheckBox(kPanelItemCheck, false));
  ASSERT_TRUE(h_.platform.ClickButton(kSaveScriptButton));
  ASSERT_TRUE(PumpUntil([&] { return KeyOf("D") == -1; }));
  EXPECT_EQ(TitlesInOrder().substr(TitlesInOrder().find('|')), "|B 1|C 1|");
  EXPECT_EQ(h_.platform.ControlText(kNameField), "D");
}

TEST_F(PanelItemsTest, TheSameScriptTwiceHasOneItemAndTwoHundredAreCappedInListOrder) {
  Edit([&](ScriptList& list) { list.push_back(list[1]); });
  EXPECT_EQ(TitlesInOrder(), "M 1|B 1|C 1|D 1|");

  ScriptList many = {Script("M", "echo M", false)};
  for (int k = 0; k < 200; ++k)
    many.push_back(Script("S" + std::to_string(k), "echo S" + std::to_string(k), true));
  ::testing::internal::CaptureStderr();
  SetList(many, false);
  const std::string notice = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find("200 scripts ask for a panel item of their own; the first 64 have one"),
            std::string::npos)
      << notice;
  std::vector<const HeadlessStatusItem*> live = h_.platform.LiveItems();
  ASSERT_EQ(live.size(), static_cast<size_t>(kMaxPanelItems + 1));
  EXPECT_EQ(live[1]->Spec.StableId, ItemStableId(many[1]));
  EXPECT_EQ(live.back()->Spec.StableId, ItemStableId(many[static_cast<size_t>(kMaxPanelItems)]));
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.LiveItems().back()->Title == "S63"; }));
  // The notice is said once, not at each change.
  ::testing::internal::CaptureStderr();
  Edit([](ScriptList& list) { list[0].Prefix = "x"; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Unchecked on all: every item goes, the main one stays.
  Edit([](ScriptList& list) {
    for (ScriptEntry& script : list)
      script.PanelItem = 0;
  });
  EXPECT_EQ(h_.platform.LiveItems().size(), 1u);
}

// The active script also has an item of its own: one run per interval, shown by both.
TEST_F(PanelItemsTest, TheActiveScriptsOwnItemRunsItForTheMainItemToo) {
  const std::string runs = h_.dir / "runs";
  testing::WriteFile(runs, "0\n");
  Edit([&](ScriptList& list) {
    list[0] = Script(
        "M", "n=$(cat '" + runs + "'); n=$((n+1)); echo $n > '" + runs + "'; echo M $n", true);
  });
  const int64_t own = KeyOf("M");
  ASSERT_NE(own, -1);
  ASSERT_TRUE(PumpUntil([&] { return View("M")->Title == "M 1"; })) << TitlesInOrder();
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(0).Title == "M 1"; }));
  auto count = [&] { return testing::ReadFile(runs); };
  auto idle = [&] {
    std::lock_guard lock(h_.app.state.StateLock);
    return !FindItem(h_.app, own)->Run.WorkerRunning && !h_.app.MainItem().Run.WorkerRunning &&
           h_.platform.QueuedEventCount() == 0;
  };
  ASSERT_TRUE(PumpUntil(idle));
  EXPECT_EQ(count(), "1\n");

  // The main item's timer runs nothing: the own item's does, for both.
  h_.platform.FireTimer(h_.app.MainItem().RefreshTimer.Number());
  ASSERT_TRUE(PumpUntil(idle));
  EXPECT_EQ(count(), "1\n");
  h_.platform.FireTimer(FindItem(h_.app, own)->RefreshTimer.Number());
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(0).Title == "M 2"; }));
  EXPECT_EQ(View("M")->Title, "M 2");
  // "Refresh Script Now" of the main item: one run, both show it.
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow, 0));
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(0).Title == "M 3"; }));
  EXPECT_EQ(View("M")->Title, "M 3");
  ASSERT_TRUE(PumpUntil(idle));
  EXPECT_EQ(count(), "3\n");

  // Switched away, the main item runs its script itself again.
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuFirstScript + 1, 0));
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(0).Title == "B 1"; }));
  ASSERT_TRUE(PumpUntil(idle));
  EXPECT_EQ(count(), "3\n");
  EXPECT_EQ(View("M")->Title, "M 3");
}

TEST(PanelItemsBarModule, AModulePinnedToAScriptMakesNoOtherItems) {
  HeadlessApp h;
  h.app.MainItem().Pin = ScriptPin{1, {}, {}};
  ASSERT_TRUE(StartUp(h.app));
  {
    std::lock_guard lock(h.app.state.StateLock);
    h.app.state.ScriptList[1].PanelItem = 1;
    h.app.state.ScriptList[2].PanelItem = 1;
  }
  StateChange change;
  change.Restart = false;
  ApplyStateChange(h.app, change);
  EXPECT_EQ(h.app.Items.size(), 1u);
  ShutDown(h.app);
}

}  // namespace
}  // namespace tiloma
