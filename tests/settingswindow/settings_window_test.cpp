/*
 * Drives the settings window through a headless UI and checks what user actions do to the script
 * list, the settings file, the status item and the refresh timer. Apart from the test of calls
 * made too early, the tests open the window first, because filling it does nothing until it
 * exists. Edits stay in the controls until Save or Run & Test copies them into the selected
 * script; choosing a row or opening the window again overwrites them. The list, font size and
 * tooltip flag live in shared state, which is read and changed here under StateLock.
 */
#include "settingswindow/settings_window.h"

#include "app/settings_control.h"
#include "app/settings_file.h"
#include "base/script_fields.h"
#include "context/script_ops.h"
#include "settings/settings_store.h"
#include "support/settings_window_app.h"

namespace tiloma {
namespace {

class SettingsWindowTest : public testing::SettingsWindowApp {
 protected:
  // Fills the list with `count` numbered scripts and shows it.
  void UseScripts(size_t count) {
    {
      // The lock covers just the list edit; the inner block releases it before the settings are
      // saved and the window is filled.
      std::lock_guard lock(state().StateLock);
      ScriptList& list = state().ScriptList;
      // Keeps the first script as the template for the rest, so the scripts differ in name alone.
      // A count of 5 gives S0 to S4; a count of 0 would still leave S0.
      list.resize(1);
      for (size_t i = 1; i < count; ++i) {
        ScriptEntry entry = list[0];
        entry.Name = "S" + std::to_string(i);
        list.push_back(entry);
      }
      list[0].Name = "S0";
    }
    // Saving here brings the file in line with the list, so later checks of the saved names start
    // from the same scripts. The window must already be open for the next call to show them.
    SaveSettings(app(), state().SettingsPath);
    PopulateSettingsWindow(app(), 0);
    Pump();
  }
};

TEST_F(SettingsWindowTest, OpeningAgainShowsTheSameWindowRefreshedAndRecentred) {
  ui().SetDesktops({Rect{0, 0, 1920, 1080}, Rect{1920, 0, 1280, 1024}});
  ui().SetMousePosition({100, 100});
  OpenWindow();
  ASSERT_TRUE(ui().WindowExists(kSettingsWindow));
  EXPECT_TRUE(ui().IsWindowVisible(kSettingsWindow));
  EXPECT_TRUE(state().SettingsWindowShown);
  EXPECT_EQ(ui().FocusedControl(), kScriptTable);
  // Centred on the desktop under the mouse: (1920 - 568) / 2 = 676.
  EXPECT_EQ(ui().Window(kSettingsWindow)->X, (1920 - 568) / 2);
  for (int control = 0; control <= 42; ++control)
    EXPECT_TRUE(ui().ControlExists(control)) << control;
  EXPECT_EQ(ui().ControlText(kNameField), "CPU Load Average");

  // Leaves a draft in the field, so the name check after reopening shows that the window was
  // refilled and not just made visible.
  ui().EditText(kNameField, "typed, never saved");
  ui().PressCloseButton(kSettingsWindow);
  Pump();
  EXPECT_FALSE(ui().IsWindowVisible(kSettingsWindow));
  EXPECT_FALSE(state().SettingsWindowShown);
  EXPECT_TRUE(ui().ControlExists(kNameField));  // hidden, not closed

  ui().SetMousePosition({1920, 0});  // the shared edge: the later desktop wins
  OpenWindow();
  EXPECT_TRUE(ui().IsWindowVisible(kSettingsWindow));
  EXPECT_TRUE(state().SettingsWindowShown);
  // The second desktop starts at x = 1920, so the window lands at 1920 + 356 = 2276, with y = 200.
  EXPECT_EQ(ui().Window(kSettingsWindow)->X, 1920 + (1280 - 568) / 2);
  EXPECT_EQ(ui().Window(kSettingsWindow)->Y, (1024 - 624) / 2);
  // The same counts as after a first opening: refilling replaces pages and rows and does not
  // append to them.
  EXPECT_EQ(ui().Control(kSettingsTabs)->Pages.size(), 4u);
  EXPECT_EQ(ui().Control(kScriptTable)->Rows.size(), 3u);
  EXPECT_EQ(ui().ControlText(kNameField), "CPU Load Average");
  EXPECT_EQ(Names().size(), 3u);
}

TEST_F(SettingsWindowTest, TextFieldLimitsCountCodeUnitsAndRefuseLongerEdits) {
  OpenWindow();
  EXPECT_TRUE(ui().EditText(kNameField, std::string(48, 'n')));
  EXPECT_FALSE(ui().EditText(kNameField, std::string(49, 'n')));  // the 49th character
  EXPECT_EQ(ui().ControlText(kNameField), std::string(48, 'n'));
  std::string emoji = "\xF0\x9F\x98\x80";  // two code units
  // The name field holds 48 code units. Twenty-four emoji take exactly 48 and fit; one more makes
  // 50 and is refused, although 25 characters is far below the limit.
  std::string twenty_four, twenty_five;
  for (int i = 0; i < 24; ++i)
    twenty_four += emoji;
  twenty_five = twenty_four + emoji;
  EXPECT_TRUE(ui().EditText(kNameField, twenty_four));
  EXPECT_FALSE(ui().EditText(kNameField, twenty_five));

  std::string command = ui().ControlText(kCommandField);
  EXPECT_FALSE(ui().EditText(kCommandField, std::string(2000, 'c')));  // refused as a whole
  EXPECT_EQ(ui().ControlText(kCommandField), command);

  // The limit of 4 applies to edits, not to text the program sets: the stored "offline" is shown
  // whole, while typing the shorter "offlin" is still refused.
  SelectRow(2);  // "Local Wi-Fi IP", whose EmptyText is longer than its field allows
  EXPECT_EQ(ui().ControlText(kEmptyTextField), "offline");
  EXPECT_FALSE(ui().EditText(kEmptyTextField, "offlin"));
  EXPECT_TRUE(ui().EditText(kEmptyTextField, "off"));
}

TEST_F(SettingsWindowTest, SpinFieldsKeepTheirRanges) {
  OpenWindow();
  struct Case {
    int control;
    int64_t typed;
    int64_t kept;
  };
  // Values outside a range are moved to its nearest end and not refused: 0 becomes 1 and 100000
  // becomes 86400. The timeout of 7 lies inside its range and stays.
  const Case cases[] = {{kIntervalSpin, 0, 1},    {kIntervalSpin, 100000, 86400},
                        {kTimeoutSpin, 301, 300}, {kTimeoutSpin, 7, 7},
                        {kMaxLenSpin, 4, 5},      {kMaxLenSpin, 201, 200}};
  for (const Case& c : cases) {
    ui().SetSpinValue(c.control, c.typed);
    EXPECT_EQ(ui().ControlValue(c.control), c.kept) << c.control << " " << c.typed;
  }
}

TEST_F(SettingsWindowTest, TableRowsShowNameDescriptionAndInterval) {
  OpenWindow();
  // One string holds a whole row, its three columns separated by newlines and the interval
  // followed by "s".
  const HeadlessControl* table = ui().Control(kScriptTable);
  ASSERT_EQ(table->Rows.size(), 3u);
  EXPECT_EQ(table->Rows[2].Text,
            "Local Wi-Fi IP\nIPv4 address of the Wi-Fi interface, else of the default route, or "
            "offline\n600s");
  EXPECT_EQ(SelectedRow(), 0);
}

TEST_F(SettingsWindowTest, ChoosingARowMakesItActiveAndShowsIt) {
  OpenWindow();
  SelectRow(1);
  EXPECT_EQ(Active(), 1);
  EXPECT_EQ(ui().ControlText(kNameField), "Battery Percentage");
  EXPECT_EQ(ui().ControlValue(kIntervalSpin), 30);
  EXPECT_EQ(ui().ControlText(kEmptyTextField), "AC");
  // The timer counts in milliseconds, so the chosen script's 30 seconds become 30000.
  EXPECT_EQ(ui().TimerPeriod(app().MainItem().RefreshTimer.Number()), 30000);
  WaitForWorker();
}

TEST_F(SettingsWindowTest, NewScriptGrowsTheListToThirtyThreeAndNoFurther) {
  OpenWindow();
  // One below the limit: both buttons that add a script are still enabled, and a single click
  // fills the last place.
  UseScripts(32);
  EXPECT_TRUE(Enabled(kNewScriptButton));
  EXPECT_TRUE(Enabled(kCopyScriptButton));
  ASSERT_TRUE(Click(kNewScriptButton));
  ASSERT_EQ(ScriptCount(), 33u);
  EXPECT_EQ(SavedNames().size(), 33u);
  // The new script goes to the end, so with 33 entries it is at index 32, and it becomes both
  // active and selected.
  EXPECT_EQ(Active(), 32);
  EXPECT_EQ(SelectedRow(), 32);
  ScriptEntry added = Script(32);
  EXPECT_EQ(added.Name, "New Script");
  EXPECT_EQ(added.Description, "Custom shell check");
  EXPECT_EQ(added.Command, "echo 'OK'");
  EXPECT_EQ(added.ExtraPath, "$HOME/.local/bin:/usr/local/bin");
  EXPECT_EQ(added.SymbolName, "terminal");
  EXPECT_EQ(added.IntervalSec, 10);
  EXPECT_EQ(added.EmptyText, "--");
  EXPECT_EQ(ui().ControlText(kNameField), "New Script");
  EXPECT_EQ(ui().TimerPeriod(app().MainItem().RefreshTimer.Number()), 10000);

  EXPECT_FALSE(Enabled(kNewScriptButton));
  EXPECT_FALSE(Enabled(kCopyScriptButton));
  EXPECT_TRUE(Enabled(kDeleteScriptButton));
  // At the limit the click on the disabled button reports false and the list keeps its 33 entries.
  EXPECT_FALSE(Click(kNewScriptButton));
  EXPECT_EQ(ScriptCount(), 33u);
  WaitForWorker();
}

TEST_F(SettingsWindowTest, WithoutASelectedRowOnlyListWideButtonsStayEnabled) {
  OpenWindow();
  // Row -1 clears the selection.
  SelectRow(-1);
  for (int control :
       {kRunTestButton, kCopyScriptButton, kDeleteScriptButton, kMoveUpButton, kMoveDownButton}) {
    EXPECT_FALSE(Enabled(control)) << control;
  }
  for (int control : {kSaveScriptButton, kResetDefaultsButton, kNewScriptButton})
    EXPECT_TRUE(Enabled(control)) << control;
  // Commands that need a row do nothing, even when called directly.
  HandleSettingsControl(app(), kCopyScriptButton);
  // Called past the button, whose disabled state would otherwise stop the move, so the function's
  // own check for a selected row is what gets tested.
  MoveSelectedScript(app(), 1);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"CPU Load Average", "Battery Percentage", "Local Wi-Fi IP"}));
}

TEST_F(SettingsWindowTest, CopyInsertsTheCopyDirectlyBelowAndMakesItActive) {
  OpenWindow();
  ASSERT_TRUE(Click(kCopyScriptButton));
  EXPECT_EQ(Names(), (std::vector<std::string>{"CPU Load Average", "CPU Load Average Copy",
                                               "Battery Percentage", "Local Wi-Fi IP"}));
  EXPECT_EQ(SavedNames(), Names());
  EXPECT_EQ(Active(), 1);
  EXPECT_EQ(SelectedRow(), 1);
  ScriptEntry original = Script(0);
  ScriptEntry copy = Script(1);
  // With the names made equal, one comparison of the whole entries covers the remaining fields, so
  // a field lost in copying shows up here.
  copy.Name = original.Name;
  EXPECT_EQ(copy, original);
  EXPECT_EQ(ui().ControlText(kNameField), "CPU Load Average Copy");
  WaitForWorker();
}

TEST_F(SettingsWindowTest, MovingStopsAtTheEdgesAndKeepsTheMovedScriptActive) {
  OpenWindow();
  UseScripts(5);
  struct Case {
    int64_t row;
    int control;
    std::vector<std::string> names;
    int64_t active;
  };
  // The cases share one list, so their order matters. The third leaves S0 S1 S2 S4 S3; the fourth
  // then moves S2 from row 2 to row 1.
  const Case cases[] = {
      {0, kMoveUpButton, {"S0", "S1", "S2", "S3", "S4"}, 0},    // first row up: nothing
      {4, kMoveDownButton, {"S0", "S1", "S2", "S3", "S4"}, 4},  // last row down: nothing
      {3, kMoveDownButton, {"S0", "S1", "S2", "S4", "S3"}, 4},  // second-to-last becomes last
      {2, kMoveUpButton, {"S0", "S2", "S1", "S4", "S3"}, 1},
  };
  for (const Case& c : cases) {
    SelectRow(c.row);
    // Read after the row is chosen, so the comparison below measures the move alone: reordering
    // must leave the refresh period as it was.
    int64_t period = ui().TimerPeriod(app().MainItem().RefreshTimer.Number());
    // The click's result is not checked, since at the edges what counts is that order, selection
    // and active script stay put.
    Click(c.control);
    EXPECT_EQ(Names(), c.names) << c.row;
    EXPECT_EQ(SavedNames(), c.names) << c.row;
    EXPECT_EQ(Active(), c.active) << c.row;
    EXPECT_EQ(SelectedRow(), c.active) << c.row;
    EXPECT_EQ(ui().TimerPeriod(app().MainItem().RefreshTimer.Number()), period);
  }
  WaitForWorker();
}

TEST_F(SettingsWindowTest, SaveStoresTheFieldsNormalisedAndHidesTheWindow) {
  OpenWindow();
  // Normalising differs by field: a blank name becomes "Untitled Script" and the working directory
  // is trimmed, but the description and prefix keep their spaces, which may be meant for display.
  ui().EditText(kNameField, "    ");
  ui().EditText(kDescriptionField, "  kept as typed ");
  ui().EditText(kCommandField, "echo hi");
  ui().EditText(kWorkDirField, "  /tmp  ");
  ui().EditText(kPrefixField, " P: ");
  ui().EditText(kEmptyTextField, "none");
  ui().SetSpinValue(kIntervalSpin, 42);
  ui().SetSpinValue(kTimeoutSpin, 9);
  ui().SetSpinValue(kMaxLenSpin, 20);
  ui().SetCheckBox(kCleanOutputCheck, false);
  ui().SetCheckBox(kShowToolTipsCheck, false);
  // Index 1 is the second size in the pop-up, 11 pt.
  ui().SelectPopupItem(kFontSizePopup, 1);
  ASSERT_TRUE(Click(kSaveScriptButton));

  ScriptEntry saved = Script(0);
  EXPECT_EQ(saved.Name, "Untitled Script");
  EXPECT_EQ(SavedNames().at(0), "Untitled Script");
  EXPECT_EQ(saved.Description, "  kept as typed ");
  EXPECT_EQ(saved.Command, "echo hi");
  EXPECT_EQ(saved.WorkDir, "/tmp");
  EXPECT_EQ(saved.Prefix, " P: ");
  EXPECT_EQ(saved.EmptyText, "none");
  EXPECT_EQ(saved.IntervalSec, 42);
  EXPECT_EQ(saved.TimeoutSec, 9);
  EXPECT_EQ(saved.MaxLen, 20);
  EXPECT_EQ(saved.CleanOutput, 0);
  // This check box was not touched, so the script keeps its earlier value.
  EXPECT_EQ(saved.ShowErrBadge, 1);
  {
    std::lock_guard lock(state().StateLock);
    EXPECT_EQ(state().FontSizePt, 11);
    EXPECT_EQ(state().ShowToolTips, 0);
  }
  EXPECT_EQ(ui().TimerPeriod(app().MainItem().RefreshTimer.Number()), 42000);
  // Save closes the editing session by hiding the window, unlike Run & Test, which leaves it open.
  EXPECT_FALSE(ui().IsWindowVisible(kSettingsWindow));
  EXPECT_FALSE(state().SettingsWindowShown);
  WaitForWorker();
}

TEST_F(SettingsWindowTest, RunAndTestAppliesToTheSelectedScriptAndStaysOpen) {
  OpenWindow();
  SelectRow(1);
  ui().EditText(kNameField, "Renamed");
  ASSERT_TRUE(Click(kRunTestButton));
  // The edit must land in the selected row 1 and leave row 0 as it was.
  EXPECT_EQ(Script(1).Name, "Renamed");
  EXPECT_EQ(Script(0).Name, "CPU Load Average");
  EXPECT_EQ(Active(), 1);
  EXPECT_TRUE(ui().IsWindowVisible(kSettingsWindow));
  // The first 8 characters are the 7 of the new name and the newline that ends the column, so the
  // table was refreshed without reopening the window.
  EXPECT_EQ(ui().Control(kScriptTable)->Rows[1].Text.substr(0, 8), "Renamed\n");
  WaitForWorker();
}

TEST_F(SettingsWindowTest, UnsavedEditsAreReplacedByTheNextPopulation) {
  OpenWindow();
  ui().EditText(kNameField, "draft");
  // Leaving the row drops the draft: choosing row 0 again fills the field from the stored script,
  // and the stored name has not changed.
  SelectRow(2);
  SelectRow(0);
  EXPECT_EQ(ui().ControlText(kNameField), "CPU Load Average");
  EXPECT_EQ(Script(0).Name, "CPU Load Average");
  WaitForWorker();
}

TEST_F(SettingsWindowTest, DeleteAsksFirstAndRefusesToRemoveTheLastScript) {
  OpenWindow();
  UseScripts(5);
  SelectRow(4);
  // Answers are queued before the click because the alert is answered while the click is being
  // handled.
  ui().QueueAlertAnswer(kNo);
  Click(kDeleteScriptButton);
  EXPECT_EQ(ScriptCount(), 5u);
  ASSERT_EQ(ui().AlertsShown().size(), 1u);
  EXPECT_EQ(ui().AlertsShown()[0].Message, "Confirm");
  EXPECT_EQ(ui().AlertsShown()[0].Informative, "Delete this script?\n");

  ui().QueueAlertAnswer(kYes);
  Click(kDeleteScriptButton);  // the last row of five: the new last row becomes active
  EXPECT_EQ(Names(), (std::vector<std::string>{"S0", "S1", "S2", "S3"}));
  EXPECT_EQ(SavedNames(), Names());
  EXPECT_EQ(Active(), 3);
  EXPECT_EQ(SelectedRow(), 3);
  EXPECT_EQ(ui().ControlText(kNameField), "S3");

  SelectRow(1);
  ui().QueueAlertAnswer(kYes);
  Click(kDeleteScriptButton);  // from the middle: the next one moves up and is active
  EXPECT_EQ(Names(), (std::vector<std::string>{"S0", "S2", "S3"}));
  EXPECT_EQ(Active(), 1);
  // Three scripts remain here, so two more deletions leave exactly one, the case the refusal is
  // for.
  for (int i = 0; i < 2; ++i) {
    ui().QueueAlertAnswer(kYes);
    Click(kDeleteScriptButton);
  }
  ASSERT_EQ(ScriptCount(), 1u);

  // Alerts and beeps have been adding up since the test began, so the refusal is measured against
  // these counts.
  size_t shown = ui().AlertsShown().size();
  int beeps = ui().BeepCount();
  ui().QueueAlertAnswer(kYes);
  Click(kDeleteScriptButton);
  EXPECT_EQ(ScriptCount(), 1u);
  // Two alerts: the confirmation comes first even for the last script, and after Yes the refusal
  // follows. The list stays at one entry.
  ASSERT_EQ(ui().AlertsShown().size(), shown + 2);
  const AlertRequest& refusal = ui().AlertsShown().back();
  EXPECT_EQ(refusal.Message, "Tiloma");
  EXPECT_EQ(refusal.Informative, "At least one script must remain saved.\n");
  EXPECT_EQ(ui().BeepCount(), beeps + 2);
  WaitForWorker();
}

TEST_F(SettingsWindowTest, ResetDefaultsAfterYesRestoresTheBuiltInScripts) {
  OpenWindow();
  UseScripts(6);
  SelectRow(4);
  ui().SelectPopupItem(kFontSizePopup, 0);
  ui().SetCheckBox(kShowToolTipsCheck, false);
  // Run & Test applies the smaller font and the cleared tooltip box while keeping the window open,
  // so the reset has settings to restore besides the scripts.
  Click(kRunTestButton);
  ASSERT_EQ(ui().Status().FontPoints, 10);

  // A No must leave all six scripts in place before the Yes below is tried.
  ui().QueueAlertAnswer(kNo);
  Click(kResetDefaultsButton);
  EXPECT_EQ(ScriptCount(), 6u);
  EXPECT_EQ(ui().AlertsShown().back().Informative,
            "Restore the default scripts?\n\rNOTE: This will erase all existing scripts.\n");

  ui().QueueAlertAnswer(kYes);
  Click(kResetDefaultsButton);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"CPU Load Average", "Battery Percentage", "Local Wi-Fi IP"}));
  EXPECT_EQ(Active(), 0);
  EXPECT_EQ(SelectedRow(), 0);
  {
    std::lock_guard lock(state().StateLock);
    EXPECT_EQ(state().FontSizePt, 13);
    EXPECT_EQ(state().ShowToolTips, 1);
  }
  EXPECT_EQ(ui().Status().FontPoints, 13);
  // The controls follow the restored state: index 3 is 13 pt, and the tooltip box is checked
  // again.
  EXPECT_EQ(ui().ControlValue(kFontSizePopup), 3);
  EXPECT_EQ(ui().ControlValue(kShowToolTipsCheck), 1);
  EXPECT_EQ(ui().Status().Symbol, "cpu");
  WaitForWorker();
}

TEST_F(SettingsWindowTest, SavedSymbolIsTheCustomNameElseTheChosenPreset) {
  OpenWindow();
  // Finds a preset by its label, so the cases do not depend on the order of the pop-up's items. A
  // missing label fails the test and gives -1.
  auto preset_index = [&](std::string_view label) {
    const std::vector<PopupItem>& items = ui().Control(kIconPresetPopup)->Items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].Text == label)
        return static_cast<int64_t>(i);
    }
    ADD_FAILURE() << "no preset " << label;
    // Spelled as int64_t because both returns of the lambda must have the same type.
    return int64_t{-1};
  };
  struct Case {
    const char* custom;
    const char* preset;
    const char* stored;
  };
  // A custom name wins over the preset once its outer spaces are trimmed. Blanks alone count as no
  // name, so "   " with "battery" stores that preset's symbol, battery.100.
  const Case cases[] = {
      {"  bolt.fill  ", "wifi", "bolt.fill"},
      {"", "(none)", ""},
      {"   ", "battery", "battery.100"},
      {"star", "(none)", "star"},
  };
  for (const Case& c : cases) {
    // Save hid the window in the previous pass, so it is opened and refilled before the next edit.
    OpenWindow();
    ui().EditText(kCustomSymbolField, c.custom);
    ui().SelectPopupItem(kIconPresetPopup, preset_index(c.preset));
    Click(kSaveScriptButton);
    EXPECT_EQ(Script(0).SymbolName, c.stored) << c.custom << "/" << c.preset;
    // The stored name is kept even if the UI does not know the symbol; the status item then shows
    // none.
    EXPECT_EQ(ui().Status().Symbol, ui().KnownSymbols().count(c.stored) ? c.stored : "");
  }
  WaitForWorker();
}

TEST_F(SettingsWindowTest, FontSizeFromThePopupReachesTheStatusItemAtOnce) {
  OpenWindow();
  EXPECT_EQ(ui().ControlValue(kFontSizePopup), 3);
  struct Case {
    int64_t index;
    int64_t points;
  };
  // Points are the index plus 10, so index 2 gives 12. The order 0, 2, 3, 1 after the initial 3
  // changes the size in each pass, so a status item left at the old size would fail.
  for (Case c : {Case{0, 10}, Case{2, 12}, Case{3, 13}, Case{1, 11}}) {
    OpenWindow();
    ui().SelectPopupItem(kFontSizePopup, c.index);
    Click(kSaveScriptButton);
    EXPECT_EQ(ui().Status().FontPoints, c.points) << c.index;
    // Taken after the click has been handled and released at the end of the pass, before the
    // window is opened again.
    std::lock_guard lock(state().StateLock);
    EXPECT_EQ(state().FontSizePt, c.points) << c.index;
  }
  WaitForWorker();
}

TEST_F(SettingsWindowTest, StoredSymbolSelectsItsPresetOrFillsTheCustomField) {
  OpenWindow();
  struct Case {
    const char* stored;
    const char* preset_label;
    const char* custom;
  };
  // Stored names are trimmed and then compared with the presets' symbol names: "  wifi " selects
  // wifi, while "star" matches none and goes to the custom field.
  const Case cases[] = {
      {"battery.100", "battery", ""}, {"  wifi ", "wifi", ""},
      {"star", "(none)", "star"},     {"", "(none)", ""},
      {" bolt ", "(none)", "bolt"},  // a preset's label is not its symbol name
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(state().StateLock);
      state().ScriptList[0].SymbolName = c.stored;
    }
    // Stale text that filling the window must replace, also when a preset matches and the custom
    // field should end up empty.
    ui().EditText(kCustomSymbolField, "left over");
    PopulateSettingsWindow(app(), 0);
    int64_t selected = ui().ControlValue(kIconPresetPopup);
    // Stops before a negative index could be used on the items below.
    ASSERT_GE(selected, 0) << c.stored;
    EXPECT_EQ(ui().Control(kIconPresetPopup)->Items[selected].Text, c.preset_label) << c.stored;
    EXPECT_EQ(ui().ControlText(kCustomSymbolField), c.custom) << c.stored;
  }
}

TEST_F(SettingsWindowTest, ControlsDoNothingBeforeTheWindowExists) {
  for (int control : {0, 1, 2, 3, 4, 5, 38, 39, 40})
    HandleSettingsControl(app(), control);
  // Row 1 is passed on purpose: without a window the call must not make that script active, so 0
  // is still expected below.
  PopulateSettingsWindow(app(), 1);
  FillScriptTable(app(), 0);
  UpdateSettingsControlStates(app());
  EXPECT_FALSE(ui().WindowExists(kSettingsWindow));
  EXPECT_EQ(ScriptCount(), 3u);
  EXPECT_EQ(Active(), 0);
  WaitForWorker();
}

TEST_F(SettingsWindowTest, PluginOutputCheckBoxIsShownAndSavedWithTheScript) {
  OpenWindow();
  const HeadlessControl* check = ui().Control(kPluginOutputCheck);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(ui().ControlValue(kPluginOutputCheck), 0);
  ui().SetCheckBox(kPluginOutputCheck, true);
  ASSERT_TRUE(Click(kRunTestButton));
  EXPECT_EQ(Script(0).PluginOutput, 1);
  // Reading the file into a fresh state shows that the flag reached the disk and not just the list
  // in memory.
  AppState saved;
  LoadSettingsFile(saved, state().SettingsPath);
  ASSERT_FALSE(saved.ScriptList.empty());
  EXPECT_EQ(saved.ScriptList[0].PluginOutput, 1);
  EXPECT_EQ(Script(1).PluginOutput, 0);

  // Going to another row and back shows that the box follows each script's own value and does not
  // keep the last one shown.
  SelectRow(1);
  EXPECT_EQ(ui().ControlValue(kPluginOutputCheck), 0);
  SelectRow(0);
  EXPECT_EQ(ui().ControlValue(kPluginOutputCheck), 1);
  WaitForWorker();
}

TEST_F(SettingsWindowTest, EveryPerScriptFieldIsShownAndSavedThroughItsControl) {
  // Every field away from its default, within the controls' ranges.
  ScriptEntry entry = DefaultScript();
  // The field table drives the test through member pointers, so a field added to it is covered
  // without new code here. Text becomes "set-" and the key, integers move up by 2, and the
  // remaining fields flip between 0 and 1.
  for (const ScriptField& field : kScriptFields) {
    if (IsTextField(field))
      entry.*field.Text = "set-" + std::string(field.Key);
    else if (field.Storage == FieldStorage::kInteger)
      entry.*field.Integer = field.DefaultInteger + 2;
    else
      entry.*field.Integer = field.DefaultInteger != 0 ? 0 : 1;
  }
  {
    // The entry is put into the list before the window opens, so opening it is what fills the
    // controls.
    std::lock_guard lock(state().StateLock);
    state().ScriptList.at(0) = entry;
  }
  OpenWindow();
  for (const ScriptField& field : kScriptFields) {
    // Number 0 marks a field without a control of its own in the table; the final comparison still
    // covers it.
    if (field.ControlNumber == 0)
      continue;
    if (IsTextField(field))
      EXPECT_EQ(ui().ControlText(field.ControlNumber), entry.*field.Text) << field.Key;
    else
      EXPECT_EQ(ui().ControlValue(field.ControlNumber), entry.*field.Integer) << field.Key;
  }
  // The symbol is spread over a pop-up and a text field. A name that matches no preset appears in
  // the custom field.
  EXPECT_EQ(ui().ControlText(kCustomSymbolField), entry.SymbolName);
  ASSERT_TRUE(Click(kSaveScriptButton));
  // Nothing was edited, so showing and saving must give back an equal entry, including fields that
  // no control displays.
  EXPECT_EQ(Script(0), entry);
  WaitForWorker();
}

}  // namespace
}  // namespace tiloma
