// The plugin variables window, driven as a user drives it: from the item's menu and from the
// settings window, through the headless toolkit and the event loop's dispatch.
#include "settingswindow/variables_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "app/apply_state_change.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "base/ids.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/settings_window.h"
#include "settingswindow/variables_layout.h"
#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using testing::HeadlessApp;
using testing::PumpUntil;
using testing::ReadFile;
using testing::WriteFile;

// Controls are numbered in declaration order, two apart. The number just below a text field or
// popup is its label, so the days field 2813 has its label at 2812.
constexpr int kCity = 2811;   // string
constexpr int kDays = 2813;   // number
constexpr int kShow = 2815;   // boolean
constexpr int kStyle = 2817;  // select

// The order here fixes the control numbers above, and the defaults give the title New
// York/3/true/small when nothing is stored.
const std::string kDeclarations =
    "# <xbar.var>string(VAR_CITY=\"New York\"): The city.</xbar.var>\n"
    "# <xbar.var>number(VAR_DAYS=3): Days ahead.</xbar.var>\n"
    "# <xbar.var>boolean(VAR_SHOW=true): Show the wind.</xbar.var>\n"
    "# <xbar.var>select(VAR_STYLE=\"small\"): Style. [small, normal, big]</xbar.var>\n";

// The quotes keep a path with spaces one shell word, so the path itself must not hold a single
// quote. With an hour between runs, a title that changes during a test comes from the action under
// test and not from the schedule.
ScriptEntry Plugin(const std::string& path, std::string name) {
  ScriptEntry script;
  script.Name = std::move(name);
  script.Command = "'" + path + "'";
  script.IntervalSec = 3600;
  script.TimeoutSec = 20;
  script.EmptyText = "--";
  script.MaxLen = 100;
  script.CleanOutput = 1;
  script.ShowErrBadge = 1;
  script.PluginOutput = 1;
  return script;
}

class VariablesWindowTest : public ::testing::Test {
 protected:
  // Writes both plugins but does not start the app, so a test can still replace the script or
  // store values before it calls Start.
  void SetUp() override {
    plugin_ = h_.dir / "weather.1h.sh";
    WritePlugin(kDeclarations);
    plain_ = h_.dir / "plain.1h.sh";
    WriteFile(plain_, "#!/bin/sh\necho plain\n");
    ::chmod(plain_.c_str(), 0755);
  }
  // A test may fail before the app was started, and then there is nothing to shut down.
  void TearDown() override {
    if (started_)
      ShutDown(h_.app);
  }

  // The default body prints the four variables joined by slashes, so the title shows which values
  // the plugin really received.
  void WritePlugin(
      const std::string& declarations,
      const std::string& body = "echo \"$VAR_CITY/$VAR_DAYS/$VAR_SHOW/$VAR_STYLE\"\n") {
    WriteFile(plugin_, "#!/bin/sh\n" + declarations + body);
    ::chmod(plugin_.c_str(), 0755);
  }
  std::string VarsFile() const { return plugin_ + ".vars.json"; }

  // Starts the app with the plugin active (and a plain plugin after it), waits for its title.
  void Start() {
    StartUp(h_.app);
    // Set before the assertion below, so that TearDown shuts the app down even when no title ever
    // arrives.
    started_ = true;
    {
      // The inner block gives the lock back before the change is applied and the loop is pumped.
      std::lock_guard lock(h_.app.state.StateLock);
      h_.app.state.ScriptList = {Plugin(plugin_, "Weather"), Plugin(plain_, "Plain")};
      h_.app.state.ActiveIndex = 0;
    }
    // Counted before the change is applied, so that something presented during startup cannot end
    // the wait too early.
    const int64_t before = h_.app.PresentedCount;
    ApplyStateChange(h_.app, StateChange{});
    ASSERT_TRUE(PumpUntil(h_.app, ui(), [&] { return h_.app.PresentedCount > before; }));
  }
  HeadlessPlatform& ui() { return h_.platform; }
  void Pump() {
    // Returns once the event queue is empty, which does not mean that a plugin run has finished.
    // Tests that need the result of a run wait for the title instead.
    PumpUntil(h_.app, ui(), [&] { return ui().QueuedEventCount() == 0; });
  }
  // False both when the menu has no such entry and when choosing it opened no window.
  bool OpenFromMenu() {
    const bool chosen = ui().ChooseMenuItem(kMenuPluginVariables);
    Pump();
    return chosen && ui().WindowExists(kPluginVariablesWindow);
  }
  // A failed assertion here leaves only this helper, and the test itself goes on with its next
  // line.
  void Click(int control) {
    ASSERT_TRUE(ui().ClickButton(control)) << control;
    Pump();
  }
  // The notice control exists only when there is something to say, so a missing one reads as empty
  // text.
  std::string Notice() {
    const HeadlessControl* notice = ui().Control(kVarsNoticeText);
    return notice ? notice->Text : std::string();
  }
  bool TitleBecomes(const std::string& title) {
    return PumpUntil(h_.app, ui(), [&] { return ui().Status().Title == title; });
  }

  HeadlessApp h_;
  bool started_ = false;
  std::string plugin_;
  std::string plain_;
};

TEST_F(VariablesWindowTest, TheMenuOffersTheWindowOnlyForAPluginThatDeclaresVariables) {
  Start();
  ASSERT_TRUE(ui().FindMenuItem(kMenuPluginVariables));
  EXPECT_EQ(ui().FindMenuItem(kMenuPluginVariables)->Text, "Plugin Variables...");
  // Script entries are numbered from kMenuFirstScript in list order, so one more picks the plain
  // plugin, which declares no variables.
  ASSERT_TRUE(ui().ChooseMenuItem(kMenuFirstScript + 1));
  Pump();
  EXPECT_FALSE(ui().FindMenuItem(kMenuPluginVariables));
}

TEST_F(VariablesWindowTest, AScriptsOwnPanelItemOffersItsPluginsWindowAndRunsAfterASave) {
  Start();
  {
    std::lock_guard lock(h_.app.state.StateLock);
    // Gives the weather plugin an item of its own beside the main one, hence the two items
    // expected below.
    h_.app.state.ScriptList[0].PanelItem = 1;
    h_.app.state.ActiveIndex = 1;  // the main item shows the plain plugin
  }
  ApplyStateChange(h_.app, StateChange{});
  ASSERT_EQ(h_.app.Items.size(), 2u);
  // The key directs the status and menu calls below to the plugin's own item; without it they
  // address the main item.
  const int64_t own = h_.app.Items[1]->Key;
  ASSERT_TRUE(PumpUntil(h_.app, ui(), [&] {
    return ui().Status(own).Title == "New York/3/true/small" && ui().Status().Title == "plain";
  }));
  // The main item shows the plain plugin, so its menu lacks the entry although the other item's
  // menu has it.
  EXPECT_FALSE(ui().FindMenuItem(kMenuPluginVariables));
  ASSERT_TRUE(ui().ChooseMenuItem(kMenuPluginVariables, own));
  Pump();
  ASSERT_TRUE(ui().WindowExists(kPluginVariablesWindow));
  ASSERT_TRUE(ui().EditText(kCity, "Lima"));
  Click(kVarsSaveButton);
  EXPECT_TRUE(PumpUntil(h_.app, ui(), [&] {
    return ui().Status(own).Title == "Lima/3/true/small";
  })) << ui().Status(own).Title;
}

TEST_F(VariablesWindowTest, AStreamingPluginStartsAgainWithTheSavedValues) {
  // Prints once, then stays: only a new start shows another value.
  WritePlugin(kDeclarations + "# <swiftbar.type>streamable</swiftbar.type>\n",
              "echo \"$VAR_CITY\"\nexec sleep 600\n");
  Start();
  // Start waits for one more presentation whatever it shows, so the first printed line is awaited
  // here by its text.
  ASSERT_TRUE(PumpUntil(h_.app, ui(), [&] { return ui().Status().Title == "New York"; }))
      << ui().Status().Title;
  ASSERT_TRUE(OpenFromMenu());
  ASSERT_TRUE(ui().EditText(kCity, "Quito"));
  Click(kVarsSaveButton);
  EXPECT_TRUE(PumpUntil(h_.app, ui(), [&] { return ui().Status().Title == "Quito"; }))
      << ui().Status().Title;
}

TEST_F(VariablesWindowTest, OneControlPerVariableShowsItsStoredValueElseItsDefault) {
  // Two variables are stored and two are left to their defaults. OTHER is not declared by the
  // plugin and must not disturb the reading.
  WriteFile(VarsFile(), R"({"VAR_CITY": "Berlin", "VAR_STYLE": "big", "OTHER": [1]})");
  Start();
  ASSERT_TRUE(OpenFromMenu());
  struct Row {
    int control;
    ControlKind kind;
    std::string caption;
  };
  const Row rows[] = {
      {kCity, ControlKind::kTextField, "The city. (VAR_CITY)"},
      {kDays, ControlKind::kTextField, "Days ahead. (VAR_DAYS)"},
      {kShow, ControlKind::kCheckBox, "Show the wind. (VAR_SHOW)"},
      {kStyle, ControlKind::kPopup, "Style. (VAR_STYLE)"},
  };
  for (const Row& row : rows) {
    const HeadlessControl* control = ui().Control(row.control);
    ASSERT_TRUE(control) << row.caption;
    EXPECT_EQ(control->Window, kPluginVariablesWindow);
    EXPECT_EQ(control->Spec.Kind, row.kind) << row.caption;
    const HeadlessControl* label = ui().Control(row.control - 1);
    // A check box carries its caption itself, while the other kinds have it in the label one
    // number below.
    EXPECT_EQ(row.kind == ControlKind::kCheckBox ? control->Spec.Text : label->Text, row.caption);
  }
  EXPECT_EQ(ui().Control(kCity)->Text, "Berlin");
  EXPECT_EQ(ui().Control(kDays)->Text, "3");
  EXPECT_EQ(ui().Control(kShow)->Value, 1);
  // A popup's value is the zero-based place in the declared list: big is 2 in small, normal, big.
  EXPECT_EQ(ui().Control(kStyle)->Value, 2);
  ASSERT_EQ(ui().Control(kStyle)->Items.size(), 3u);
  EXPECT_EQ(ui().Control(kStyle)->Items[1].Text, "normal");
  EXPECT_EQ(ui().Control(kVarsPluginLabel)->Text, "weather.1h.sh");
  EXPECT_FALSE(ui().Control(kVarsNoticeText));
  // 2819 would be the control of a fifth variable, and the undeclared OTHER must not get one.
  EXPECT_FALSE(ui().Control(2819));
}

TEST_F(VariablesWindowTest, SaveWritesTheFileAsXbarDoesAndThePluginRunsAtOnceWithTheValues) {
  WriteFile(VarsFile(), R"({"OTHER": {"kept": [1, 2]}, "VAR_CITY": "Berlin"})");
  ::chmod(VarsFile().c_str(), 0644);
  Start();
  ASSERT_EQ(ui().Status().Title, "Berlin/3/true/small");
  ASSERT_TRUE(OpenFromMenu());
  // The quotes must be escaped in the JSON, and $(x) must reach the plugin as plain text without
  // being run by a shell.
  ASSERT_TRUE(ui().EditText(kCity, "S\u00e3o \"Paulo\" $(x)"));
  // The blanks around the number are dropped, and it is stored as the bare number 2.5, not as a
  // string.
  ASSERT_TRUE(ui().EditText(kDays, " 2.5 "));
  ASSERT_TRUE(ui().SetCheckBox(kShow, false));
  ASSERT_TRUE(ui().SelectPopupItem(kStyle, 1));
  Click(kVarsSaveButton);
  EXPECT_FALSE(ui().WindowExists(kPluginVariablesWindow));
  // The undeclared OTHER keeps its nested value through the save, and variables that were not
  // stored before are added.
  EXPECT_EQ(ReadFile(VarsFile()),
            "{\n"
            "  \"OTHER\": {\"kept\": [1, 2]},\n"
            "  \"VAR_CITY\": \"S\u00e3o \\\"Paulo\\\" $(x)\",\n"
            "  \"VAR_DAYS\": 2.5,\n"
            "  \"VAR_SHOW\": false,\n"
            "  \"VAR_STYLE\": \"normal\"\n"
            "}\n");
  struct stat st {};
  ASSERT_EQ(::stat(VarsFile().c_str(), &st), 0);
  // The file was made 0644 above, so this shows that saving narrows the mode of an existing file
  // to its owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(TitleBecomes("S\u00e3o \"Paulo\" $(x)/2.5/false/normal")) << ui().Status().Title;
}

TEST_F(VariablesWindowTest, ANonNumberIsRefusedWithItsNameAndNothingIsSaved) {
  Start();
  ASSERT_TRUE(OpenFromMenu());
  // A valid change beside the bad one: one refused value must hold back the whole save, not just
  // its own field.
  ASSERT_TRUE(ui().EditText(kCity, "Oslo"));
  ASSERT_TRUE(ui().EditText(kDays, "ten"));
  Click(kVarsSaveButton);
  ASSERT_EQ(ui().AlertsShown().size(), 1u);
  EXPECT_EQ(ui().AlertsShown()[0].Message, "Not a number");
  EXPECT_EQ(ui().AlertsShown()[0].Informative,
            "Days ahead. (VAR_DAYS) takes a number, such as 10 or 2.5; \"ten\" is not one. "
            "Nothing was saved.");
  EXPECT_FALSE(std::filesystem::exists(VarsFile()));
  EXPECT_TRUE(ui().WindowExists(kPluginVariablesWindow));
  // The focus moves to the refused field, so the user can correct it in the window that stayed
  // open.
  EXPECT_EQ(ui().FocusedControl(), kDays);
}

TEST_F(VariablesWindowTest, ResetShowsTheDefaultsAndCancelWritesNothing) {
  const std::string stored = R"({"VAR_CITY": "Berlin", "VAR_SHOW": false})";
  WriteFile(VarsFile(), stored);
  Start();
  ASSERT_TRUE(OpenFromMenu());
  // Reset changes only what the window shows. The stored file is compared after Cancel and must
  // still hold Berlin and false.
  Click(kVarsResetButton);
  EXPECT_EQ(ui().Control(kCity)->Text, "New York");
  EXPECT_EQ(ui().Control(kShow)->Value, 1);
  Click(kVarsCancelButton);
  EXPECT_FALSE(ui().WindowExists(kPluginVariablesWindow));
  EXPECT_EQ(ReadFile(VarsFile()), stored);
  // The window's close button is Cancel too.
  ASSERT_TRUE(OpenFromMenu());
  ui().PressCloseButton(kPluginVariablesWindow);
  Pump();
  EXPECT_FALSE(ui().WindowExists(kPluginVariablesWindow));
  EXPECT_EQ(ReadFile(VarsFile()), stored);
}

TEST_F(VariablesWindowTest, AnUnreadableFileOpensWithDefaultsSaysWhyAndIsReplacedOnlyOnConfirm) {
  struct Case {
    const char* what;
    std::string content;
    std::string notice;
    std::string city;  // shown in the window
  };
  // The oversized text is as long as the limit by itself, so the key and braces around it push the
  // file over. In the last case three values do not fit, a string for a number, 1 for a boolean
  // and an option not in the list, while the valid Rome is kept.
  const Case cases[] = {
      {"not JSON", "VAR_CITY=Berlin",
       "weather.1h.sh.vars.json is not a JSON object, so its values could not be read; the "
       "defaults are shown.",
       "New York"},
      {"too large", "{\"VAR_CITY\": \"" + std::string(kMaxVarsFileBytes, 'x') + "\"}",
       "weather.1h.sh.vars.json is larger than 1 MiB, so its values could not be read; the "
       "defaults are shown.",
       "New York"},
      {"wrong types",
       R"({"VAR_CITY": "Rome", "VAR_DAYS": "many", "VAR_SHOW": 1,)"
       R"( "VAR_STYLE": "huge"})",
       "Stored values that do not fit their variable are shown as defaults: VAR_DAYS, VAR_SHOW, "
       "VAR_STYLE.",
       "Rome"},
  };
  Start();
  for (const Case& c : cases) {
    // Replaces the file saved by the case before. The app keeps running, so the window has to read
    // the file anew each time it opens.
    WriteFile(VarsFile(), c.content);
    ASSERT_TRUE(OpenFromMenu()) << c.what;
    EXPECT_EQ(Notice(), c.notice) << c.what;
    EXPECT_EQ(ui().Control(kCity)->Text, c.city) << c.what;
    EXPECT_EQ(ui().Control(kDays)->Text, "3") << c.what;
    // Declined: the file stays as it was and the window stays open.
    const size_t alerts = ui().AlertsShown().size();
    // The answer has to be queued before the click that raises the alert. Here 1 declines and 0,
    // further down, confirms.
    ui().QueueAlertAnswer(1);
    Click(kVarsSaveButton);
    ASSERT_EQ(ui().AlertsShown().size(), alerts + 1) << c.what;
    EXPECT_EQ(ui().AlertsShown().back().Message, "Replace the stored values?");
    EXPECT_EQ(ReadFile(VarsFile()), c.content) << c.what;
    EXPECT_TRUE(ui().WindowExists(kPluginVariablesWindow)) << c.what;
    ui().QueueAlertAnswer(0);
    Click(kVarsSaveButton);
    EXPECT_FALSE(ui().WindowExists(kPluginVariablesWindow)) << c.what;
    // Once confirmed, the values on display become the whole file, defaults included, so the
    // unreadable content is gone.
    EXPECT_EQ(ReadFile(VarsFile()),
              "{\n  \"VAR_CITY\": \"" + c.city +
                  "\",\n  \"VAR_DAYS\": 3,\n  \"VAR_SHOW\": true,\n  \"VAR_STYLE\": \"small\"\n}\n")
        << c.what;
  }
}

TEST_F(VariablesWindowTest, APluginFileGoneWhileTheWindowIsOpenSavesNothingAndSaysSo) {
  Start();
  ASSERT_TRUE(OpenFromMenu());
  // Removed only after the window has opened, so it is the save that must notice the missing
  // plugin. No values file may be left behind for it.
  std::filesystem::remove(plugin_);
  Click(kVarsSaveButton);
  ASSERT_EQ(ui().AlertsShown().size(), 1u);
  EXPECT_EQ(ui().AlertsShown()[0].Message, "Nothing was saved");
  EXPECT_EQ(ui().AlertsShown()[0].Informative, "The plugin file " + plugin_ + " no longer exists.");
  EXPECT_FALSE(std::filesystem::exists(VarsFile()));
}

TEST_F(VariablesWindowTest, MalformedAndTooManyDeclarationsAreBoundedAndSaid) {
  // One unknown type and one name that starts with a digit make the two unreadable declarations in
  // the notice. They come first, yet take no place among the 100 shown.
  std::string declarations =
      "# <xbar.var>colour(VAR_X=1): unknown</xbar.var>\n"
      "# <xbar.var>string(9BAD=\"x\"): bad name</xbar.var>\n";
  for (int i = 0; i < 1000; ++i)
    declarations += "# <xbar.var>boolean(V" + std::to_string(i) + "=false): Flag</xbar.var>\n";
  WritePlugin(declarations);
  Start();
  ASSERT_TRUE(OpenFromMenu());
  EXPECT_EQ(Notice(),
            "The plugin declares more than 100 variables; the first 100 are shown. 2 declarations "
            "could not be read and are left out.");
  // Places count from zero over the readable declarations, so 99 is V99, the last one shown, and
  // 100 has no control.
  EXPECT_TRUE(ui().Control(VariableControlNumber(99)));
  EXPECT_FALSE(ui().Control(VariableControlNumber(100)));
  // Differs from the default false, so the true found in the file must come from this last
  // control.
  ASSERT_TRUE(ui().SetCheckBox(VariableControlNumber(99), true));
  Click(kVarsSaveButton);
  EXPECT_NE(ReadFile(VarsFile()).find("\"V99\": true"), std::string::npos);
}

TEST_F(VariablesWindowTest, TheSettingsWindowsButtonOpensTheSelectedPluginsVariables) {
  Start();
  ASSERT_TRUE(ui().ChooseMenuItem(kMenuSettings));
  Pump();
  ASSERT_TRUE(ui().WindowExists(kSettingsWindow));
  EXPECT_TRUE(ui().Control(kVariablesButton)->Enabled);
  EXPECT_EQ(ui().Control(kVariablesButton)->Spec.Text, "Variables...");
  // Row 1 is the plain plugin, which has no variables to edit. Going back to row 0 must enable the
  // button again.
  ui().SelectRow(kScriptTable, 1);
  Pump();
  EXPECT_FALSE(ui().Control(kVariablesButton)->Enabled);
  ui().SelectRow(kScriptTable, 0);
  Pump();
  ASSERT_TRUE(ui().Control(kVariablesButton)->Enabled);
  Click(kVariablesButton);
  ASSERT_TRUE(ui().WindowExists(kPluginVariablesWindow));
  EXPECT_EQ(ui().Control(kCity)->Text, "New York");
}

}  // namespace
}  // namespace tiloma
