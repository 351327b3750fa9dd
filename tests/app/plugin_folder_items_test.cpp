/*
 * Runs a headless tray against real shell scripts in a plugin folder on disk and checks that
 * status items, the main menu's "Plugins" submenu and the saved settings follow what happens
 * there. A test writes files, calls Start(), changes files or sends menu commands, and then reads
 * the platform's record of items and menus. Titles come from processes that really run, and file
 * changes come through the folder watch, so both are awaited with PumpUntil, which feeds events to
 * the app on the test's own thread. The effects of a menu command are checked as soon as Choose
 * returns.
 */
#include "app/plugin_folder_items.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/apply_state_change.h"
#include "app/event_loop.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "base/script_fields.h"
#include "settings/plugin_script.h"
#include "settings/settings_store.h"
#include "support/headless_app.h"

namespace tiloma {
namespace {

using testing::HeadlessApp;

// A tray whose plugin folder is the default one, watched as a running tray watches it.
class PluginFolderItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { WatchPluginFolder(h_.app); }
  void TearDown() override { ShutDown(h_.app); }

  // Ends in a slash, so callers append a file name directly.
  std::string Folder() const { return h_.dir / "home/.config/Tiloma/plugins/"; }
  std::string SettingsPath() const { return h_.dir / "home/.config/Tiloma/settings.scrp"; }
  // A plugin that prints `title` (and a menu item) on every run.
  void Plugin(const std::string& name, const std::string& title, bool executable = true) {
    // `name` may hold a subfolder, as in "sub/c.1h.sh". `title` goes between single quotes in the
    // script, so it must hold none itself. The mode is set after the file is written, so a change
    // is complete only when this returns; no event is handled in between.
    const std::string path = Folder() + name;
    testing::WriteFile(path,
                       "#!/bin/sh\necho '" + title + "'\necho ---\necho 'Item of " + title + "'\n");
    ::chmod(path.c_str(), executable ? 0755 : 0644);
  }
  // A failed assertion here returns from this helper only; the test body goes on after it.
  void Start() { ASSERT_TRUE(StartUp(h_.app)); }

  // Items without a Folder, such as the main item and those of listed scripts, are left out. The
  // pointers stay owned by the app and end with their items, so tests call this again after each
  // change instead of keeping the list.
  std::vector<TrayItem*> FolderItems() {
    std::vector<TrayItem*> items;
    for (const auto& item : h_.app.Items) {
      if (item->Folder)
        items.push_back(item.get());
    }
    return items;
  }
  // `relative` is the path below the plugin folder, for example "late/x.1h.sh". The result is null
  // while no item runs that file, which the waits below use to see items come and go.
  TrayItem* Named(const std::string& relative) {
    for (TrayItem* item : FolderItems()) {
      if (item->Folder->File.Relative == relative)
        return item;
    }
    return nullptr;
  }
  // The titles of the live status items in the order they were made (a panel's order).
  std::string Titles() const {
    // Each title is followed by a bar. A search for "|A|B|" therefore matches whole titles that
    // stand side by side, and its first bar needs some item in front of A.
    std::string titles;
    for (const HeadlessStatusItem* item : h_.platform.LiveItems())
      titles += item->Title + "|";
    return titles;
  }
  // The main item's "Plugins" submenu as text: "[x] a.sh|[ ] b.sh|Make Executable: c.sh|...".
  std::string Submenu() const {
    const MenuModel* menu = h_.platform.Menu(0);
    if (!menu)
      return "(no menu)";
    for (const MenuItem& item : menu->Items) {
      if (item.ItemType != MenuItem::Type::kSubmenu || item.Text != "Plugins")
        continue;
      std::string text;
      for (const MenuItem& entry : item.Submenu) {
        // Only toggles get a "[x]" or "[ ]" mark, and " (off)" is added to entries that cannot be
        // chosen. A skipped plugin thus reads "p64.1h.sh (skipped: more than 64 plugins) (off)|",
        // where only the last bracket comes from here.
        if (entry.ItemType == MenuItem::Type::kSeparator)
          text += "--|";
        else
          text += (entry.Toggle ? (entry.Checked ? "[x] " : "[ ] ") : "") + entry.Text +
                  (entry.Enabled ? "" : " (off)") + "|";
      }
      return text;
    }
    return "(no Plugins submenu)";
  }
  // Compares the plain entry text, without the marks Submenu() adds, and gives -1 when nothing
  // matches. The main menu must exist already, so this is for use after Start().
  int64_t SubmenuId(const std::string& text) const {
    for (const MenuItem& item : h_.platform.Menu(0)->Items) {
      for (const MenuItem& entry : item.Submenu) {
        if (entry.Text == text)
          return entry.Id;
      }
    }
    return -1;
  }
  bool PumpUntil(const std::function<bool()>& done) {
    // The steady clock keeps the deadline right if the system time is changed. The condition is
    // tested before the first event, so one that already holds returns true with nothing
    // dispatched.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until)
        return false;
      // Queued events go first, and the folder watch is served only once the queue is empty.
      if (auto event = h_.platform.FetchEvent())
        DispatchEvent(h_.app, std::move(*event));
      else
        h_.platform.ServeWatches(5);  // the folder's watch
    }
    return true;
  }
  // Takes the same way as a click: the command id says what to do and `item` is the key of the
  // item whose menu was used, 0 for the main item.
  bool Choose(int64_t id, int64_t item = 0) {
    Event click = Event::MenuCommand(id);
    click.Item = item;
    return DispatchEvent(h_.app, click);
  }

  HeadlessApp h_;
};

// The files are made out of order, b before a, so the expected order cannot come from the order of
// creation.
TEST_F(PluginFolderItemsTest, EachPluginHasAnItemInFileNameOrderAfterTheScriptsOwnItems) {
  Plugin("b.1h.sh", "B");
  Plugin("a.1h.sh", "A");
  Plugin("sub/c.1h.sh", "C");
  Plugin("notes.txt", "N", false);
  Plugin(".hidden.sh", "H");
  // ActiveIndex = 1 puts Main on the main item, and PanelItem = 1 gives Own an item beside it,
  // hence "Main|Own|" before the plugins. The text file and the hidden file add no title.
  testing::WriteFile(h_.dir / "home/.config/Tiloma/settings.scrp",
                     "ActiveIndex = 1\nScriptCount = 2\n[Script_0]\nName = Own\nCommand = echo "
                     "Own\nPanelItem = 1\n"
                     "[Script_1]\nName = Main\nCommand = echo Main\n");
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Titles() == "Main|Own|A|B|C|"; })) << Titles();

  // The plugin's own menu: its items, then what acts on it.
  std::string seen;
  // Separators have empty text, so each shows up as a double bar in `seen`. The updated line is
  // replaced by a fixed word because its text can hold a time.
  for (const MenuItem& item : h_.platform.Menu(Named("a.1h.sh")->Key)->Items)
    seen += (item.Id == kMenuUpdatedLine ? "Updated" : item.Text) + "|";
  EXPECT_EQ(seen,
            "Updated||Item of A||Tiloma|Refresh Script Now|Pause Auto-Refresh|"
            "Copy Last Script Output||Disable Plugin|Open Plugin Folder||Quit|");
  // Entries stay in path order whether or not they are executable, so notes.txt stands between b
  // and sub/c. The hidden file is not listed at all.
  EXPECT_EQ(Submenu(),
            "[x] a.1h.sh|[x] b.1h.sh|Make Executable: notes.txt|[x] sub/c.1h.sh|--|"
            "Open Plugin Folder|");

  // They are no scripts of the list: a save leaves the file's script list as it was.
  ASSERT_TRUE(Choose(kMenuPauseResume));
  const std::string saved = testing::ReadFile(SettingsPath());
  EXPECT_EQ(saved.find("b.1h.sh"), std::string::npos) << saved;
  // The file came with Script_0 and Script_1, so a plugin saved as a script would appear first as
  // Script_2.
  EXPECT_EQ(saved.find("Script_2"), std::string::npos) << saved;
  // A switch of the main item moves none of them.
  ASSERT_TRUE(Choose(kMenuFirstScript + 0));
  EXPECT_EQ(Named("a.1h.sh")->Folder->Script.Name, "a.1h.sh");
}

TEST_F(PluginFolderItemsTest, AddedRemovedRenamedAndMadeExecutableFilesShowAtOnce) {
  Plugin("b.1h.sh", "B");
  Plugin("d.1h.sh", "D");
  Start();
  ASSERT_TRUE(PumpUntil([&] {
    return FolderItems().size() == 2 && Named("d.1h.sh") &&
           h_.platform.Status(Named("d.1h.sh")->Key).Title == "D";
  }));
  // Read again at the end of the test, after d has been moved behind newer items, so the platform
  // must keep this record at the same address.
  const HeadlessStatusItem* d = &h_.platform.Status(Named("d.1h.sh")->Key);
  const size_t d_titles = d->TitleHistory.size();

  Plugin("a.1h.sh", "A");  // before the others: they are registered again behind it
  ASSERT_TRUE(PumpUntil([&] { return Titles().find("|A|B|D|") != std::string::npos; })) << Titles();
  Plugin("e.1h.sh", "E");  // at the end: the others keep their status items
  // Taken after a.1h.sh has pushed b back and before any event about e.1h.sh is handled. The same
  // address and a live item afterwards show that adding at the end left b alone.
  const HeadlessStatusItem* b = &h_.platform.Status(Named("b.1h.sh")->Key);
  ASSERT_TRUE(PumpUntil([&] { return Titles().find("|A|B|D|E|") != std::string::npos; }))
      << Titles();
  EXPECT_EQ(&h_.platform.Status(Named("b.1h.sh")->Key), b);
  EXPECT_TRUE(b->Exists);

  std::filesystem::remove(Folder() + "a.1h.sh");
  ASSERT_TRUE(PumpUntil([&] { return Named("a.1h.sh") == nullptr; }));
  EXPECT_TRUE(b->Exists);  // a removal leaves the others where they are

  std::filesystem::rename(Folder() + "e.1h.sh", Folder() + "c.1h.sh");
  // Asks for both halves of the rename, so a moment with both names or with neither does not end
  // the wait.
  ASSERT_TRUE(PumpUntil([&] { return Named("c.1h.sh") && !Named("e.1h.sh"); }));
  // Its file still prints E: the item is the renamed file's, at its new place.
  ASSERT_TRUE(PumpUntil([&] { return Titles().find("|B|E|D|") != std::string::npos; })) << Titles();

  Plugin("f.1h.sh", "F", false);
  ASSERT_TRUE(PumpUntil([&] {
    return Submenu().find("Make Executable: f.1h.sh") != std::string::npos;
  })) << Submenu();
  EXPECT_EQ(Named("f.1h.sh"), nullptr);
  ::chmod((Folder() + "f.1h.sh").c_str(), 0755);
  // Only the mode changes here, not the contents, and that alone must turn the listed file into an
  // item.
  ASSERT_TRUE(PumpUntil([&] { return Named("f.1h.sh") != nullptr; }));
  ASSERT_TRUE(PumpUntil([&] { return Titles().find("|B|E|D|F|") != std::string::npos; }))
      << Titles();
  EXPECT_EQ(d->TitleHistory.size() >= d_titles, true);
}

// The first file could be found just by looking into the new folder. The second one arrives in a
// subfolder that did not exist at the start, so it shows that the subfolder is watched as well.
TEST_F(PluginFolderItemsTest, AFolderMadeAfterTheStartAndNestedFoldersAreWatchedToo) {
  Start();
  EXPECT_EQ(Submenu(), "No plugins in the folder yet (off)|--|Open Plugin Folder|");
  Plugin("late/x.1h.sh", "X");  // makes the folder and a folder in it at once
  ASSERT_TRUE(PumpUntil([&] { return Named("late/x.1h.sh") != nullptr; })) << Submenu();
  Plugin("late/y.1h.sh", "Y");
  ASSERT_TRUE(PumpUntil([&] { return Named("late/y.1h.sh") != nullptr; })) << Submenu();
}

TEST_F(PluginFolderItemsTest, ADisabledPluginStaysDisabledAcrossARestartAndComesBackWhenChecked) {
  Plugin("a.1h.sh", "A");
  Plugin("b.1h.sh", "B");
  Start();
  ASSERT_TRUE(PumpUntil([&] { return FolderItems().size() == 2; }));
  // Pausing and resuming leaves the state as it was but makes the app write the settings file.
  // That gives a text in the app's own layout, which the end of the test compares in full.
  ASSERT_TRUE(Choose(kMenuPauseResume));
  ASSERT_TRUE(Choose(kMenuPauseResume));
  const std::string never_disabled = testing::ReadFile(SettingsPath());
  EXPECT_EQ(never_disabled.find("DisabledPlugins"), std::string::npos);

  // From the plugin's own menu.
  ASSERT_TRUE(Choose(kMenuDisablePlugin, Named("b.1h.sh")->Key));
  // No events are pumped here: the item must be gone by the time the command returns.
  EXPECT_EQ(Named("b.1h.sh"), nullptr);
  EXPECT_NE(testing::ReadFile(SettingsPath()).find("DisabledPlugins = b.1h.sh\n"),
            std::string::npos);
  EXPECT_EQ(Submenu(), "[x] a.1h.sh|[ ] b.1h.sh|--|Open Plugin Folder|");
  // The first app ends before a second one uses the same directory. TearDown calls ShutDown on it
  // once more, so a repeated call must do no harm.
  ShutDown(h_.app);

  {
    // A new platform and app on the same directory act as the restart, so only what is on disk
    // carries over.
    HeadlessPlatform platform(testing::OptionsIn(h_.dir, {"en_US.UTF-8"}));
    App again(platform);
    ASSERT_TRUE(StartUp(again));
    int64_t folder_items = 0;
    for (const auto& item : again.Items)
      folder_items += item->Folder ? 1 : 0;
    EXPECT_EQ(folder_items, 1);
    ASSERT_TRUE(again.Items.back()->Folder);
    EXPECT_EQ(again.Items.back()->Folder->File.Relative, "a.1h.sh");
    // Checked again in the submenu: it is back, and the file holds no empty key.
    const MenuItem* entry = platform.FindMenuItem(kMenuFirstFolderPlugin + 1, 0);
    // Ids count up from kMenuFirstFolderPlugin in submenu order, disabled plugins included:
    // a.1h.sh has +0 and b.1h.sh has +1.
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->Checked);
    Event click = Event::MenuCommand(entry->Id);
    ASSERT_TRUE(DispatchEvent(again, click));
    EXPECT_EQ(again.Items.back()->Folder->File.Relative, "b.1h.sh");
    EXPECT_EQ(testing::ReadFile(SettingsPath()), never_disabled);
    ShutDown(again);
  }
}

TEST_F(PluginFolderItemsTest, MakeExecutableInTheSubmenuRunsTheFileFromThenOn) {
  Plugin("a.1h.sh", "A", false);
  Start();
  EXPECT_TRUE(FolderItems().empty());
  const int64_t id = SubmenuId("Make Executable: a.1h.sh");
  // SubmenuId gives -1 for a missing entry, so this check catches that as well as an id below the
  // range.
  ASSERT_GE(id, kMenuFirstMakeExecutable);
  ASSERT_TRUE(Choose(id));
  ASSERT_NE(Named("a.1h.sh"), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(Named("a.1h.sh")->Key).Title == "A"; }));
  EXPECT_EQ(Submenu(), "[x] a.1h.sh|--|Open Plugin Folder|");
}

TEST_F(PluginFolderItemsTest, OpenPluginFolderMakesTheFolderAndOpensIt) {
  Start();
  // Starting must not make the folder; only the command does.
  ASSERT_FALSE(std::filesystem::exists(Folder()));
  ASSERT_TRUE(Choose(kMenuOpenPluginFolder));
  EXPECT_TRUE(std::filesystem::is_directory(Folder()));
  ASSERT_FALSE(h_.platform.OpenedUris().empty());
  EXPECT_EQ(h_.platform.OpenedUris().back(), "file://" + Folder());
}

TEST_F(PluginFolderItemsTest, BeyondSixtyFourPluginsTheRestAreListedAsSkipped) {
  for (int n = 0; n < 70; ++n) {
    char name[32];
    // Two digits keep the order of names the same as the order of numbers: p00 to p63 get items,
    // p64 to p69 are left over.
    std::snprintf(name, sizeof(name), "p%02d.1h.sh", n);
    Plugin(name, name);
  }
  Start();
  ASSERT_EQ(FolderItems().size(), static_cast<size_t>(kMaxFolderPlugins));
  EXPECT_EQ(FolderItems().back()->Folder->File.Relative, "p63.1h.sh");
  const std::string submenu = Submenu();
  EXPECT_NE(submenu.find("[x] p63.1h.sh|p64.1h.sh (skipped: more than 64 plugins) (off)|"),
            std::string::npos)
      << submenu;
  // One disabled within the cap lets the first skipped one in.
  ASSERT_TRUE(Choose(kMenuDisablePlugin, FolderItems().front()->Key));
  // With p00 disabled the 64 places go to p01 up to p64, so the cap counts enabled plugins and not
  // files.
  EXPECT_EQ(FolderItems().back()->Folder->File.Relative, "p64.1h.sh");
}

TEST_F(PluginFolderItemsTest, IntervalsComeFromTheNameWithMillisecondsAndNonsenseSaysWhy) {
  Plugin("fast.250ms.sh", "F");
  Plugin("floor.20ms.sh", "L");
  Plugin("odd.0s.sh", "O");
  Plugin("slow.2m.sh", "S");
  Start();
  auto period = [&](const char* name) {
    return h_.platform.TimerPeriod(Named(name)->RefreshTimer.Number());
  };
  // 250ms is used as written, 20ms is raised to the minimum, 0s falls back to one minute (60,000
  // ms) and 2m is 2 * 60 * 1000 = 120,000 ms.
  EXPECT_EQ(period("fast.250ms.sh"), 250);
  EXPECT_EQ(period("floor.20ms.sh"), kMinPluginIntervalMs);
  EXPECT_EQ(period("odd.0s.sh"), 60'000);
  EXPECT_EQ(period("slow.2m.sh"), 120'000);
  // Waits for the first result, so the tool tip is checked as it stands after a run and not just
  // as it was set at the start.
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(Named("odd.0s.sh")->Key).Title == "O"; }));
  const std::string tip = h_.platform.Status(Named("odd.0s.sh")->Key).ToolTip;
  EXPECT_NE(tip.find("cannot be used; it refreshes every minute"), std::string::npos) << tip;
}

TEST_F(PluginFolderItemsTest, AFileReplacedWhileItRunsHasThatRunDroppedAndRunsTheNewFile) {
  // The first script loops until this file exists, so its run is certain to be in progress when
  // the plugin is replaced.
  const std::string go = h_.dir / "go";
  testing::WriteFile(Folder() + "p.1h.sh",
                     "#!/bin/sh\nwhile [ ! -e '" + go + "' ]; do sleep 0.01; done\necho old\n");
  ::chmod((Folder() + "p.1h.sh").c_str(), 0755);
  Start();
  TrayItem* item = Named("p.1h.sh");
  ASSERT_NE(item, nullptr);
  // Key and identity are copied out, so the later checks do not depend on `item` still pointing to
  // a live object.
  const int64_t key = item->Key;
  const PluginFileIdentity first = item->Folder->File.Identity;
  // Replaced by a rename while the first run waits.
  testing::WriteFile(Folder() + "p.new", "#!/bin/sh\necho new\n");
  ::chmod((Folder() + "p.new").c_str(), 0755);
  // The new file is complete and executable before it takes the name, so the plugin changes in one
  // step.
  std::filesystem::rename(Folder() + "p.new", Folder() + "p.1h.sh");
  // The gate may open only after the app has noticed the new file. Otherwise the old run could end
  // while its file was still the current one, and showing "old" would be correct.
  ASSERT_TRUE(PumpUntil([&] { return Named("p.1h.sh")->Folder->File.Identity != first; }));
  testing::WriteFile(go, "");
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(key).Title == "new"; }))
      << h_.platform.Status(key).Title;
  // Looks through every title set so far, so "old" is caught even if it was replaced right away.
  for (const std::string& title : h_.platform.Status(key).TitleHistory)
    EXPECT_NE(title, "old");
  EXPECT_EQ(Named("p.1h.sh")->Key, key);  // the same item, no flicker
}

}  // namespace
}  // namespace tiloma

namespace tiloma {
namespace {

// Written in place (the same file, as `cat > file` or an editor that does not rename): the
// item runs the new text at once and stays the same item.
TEST_F(PluginFolderItemsTest, AFileEditedInPlaceRunsAgainAtOnce) {
  Plugin("a.1h.sh", "before");
  Start();
  ASSERT_TRUE(PumpUntil([&] {
    return Named("a.1h.sh") && h_.platform.Status(Named("a.1h.sh")->Key).Title == "before";
  }));
  const int64_t key = Named("a.1h.sh")->Key;
  const HeadlessStatusItem* view = &h_.platform.Status(key);
  {
    // Truncating keeps the same file where a rename would bring another one. The block closes the
    // stream, so the whole text is on disk before events are handled.
    std::ofstream out(Folder() + "a.1h.sh", std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\necho after\n";
  }
  ASSERT_TRUE(PumpUntil([&] { return h_.platform.Status(key).Title == "after"; }))
      << h_.platform.Status(key).Title;
  EXPECT_EQ(&h_.platform.Status(key), view);
  EXPECT_TRUE(view->Exists);
}

// --add-plugin of a file of the folder with its own item: two items, each with an id of its
// own, so the panel does not take one for the other.
TEST_F(PluginFolderItemsTest, AFolderPluginAlsoInTheScriptListIsAnotherItemWithAnotherId) {
  Plugin("a.1h.sh", "A");
  std::optional<ScriptEntry> listed = ScriptForPluginFile(Folder() + "a.1h.sh", nullptr);
  ASSERT_TRUE(listed);
  listed->PanelItem = 1;
  Start();
  {
    std::lock_guard lock(h_.app.state.StateLock);
    h_.app.state.ScriptList.push_back(*listed);
  }
  ApplyStateChange(h_.app, StateChange{});
  ASSERT_TRUE(PumpUntil([&] { return Titles().find("A|A|") != std::string::npos; })) << Titles();
  // The last two items are the listed script's and the folder's, both titled A, so their ids are
  // what tells them apart. With the main item there must be at least three.
  std::vector<const HeadlessStatusItem*> live = h_.platform.LiveItems();
  ASSERT_GE(live.size(), 3u);
  EXPECT_NE(live[live.size() - 1]->Spec.StableId, live[live.size() - 2]->Spec.StableId);
}

}  // namespace
}  // namespace tiloma
