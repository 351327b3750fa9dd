/*
 * Runs scripts in a headless app and checks what their plugin output becomes: menu items, titles
 * in the panel, tooltips, images, opened addresses and started programs. Start swaps the script
 * list in, applies the change and pumps events until a new result is presented; Choose then looks
 * an item up by its text in the current menu and clicks it by id. Results arrive asynchronously,
 * so tests pump until a sign such as a title, an alert or a file appears. Files in the app's own
 * directory prove that a program ran, or that it did not.
 */
#include "app/plugin_actions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/apply_state_change.h"
#include "app/refresh_cycle.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "base/ids.h"
#include "exec/thread_facility.h"
#include "menubar/status_item.h"
#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using testing::HeadlessApp;
using testing::PumpUntil;
using testing::ReadFile;
using testing::WriteFile;

// Ends in a slash, so a test appends just the file name.
const std::string kPlugins = std::string(TILOMA_TEST_DATA) + "/plugins/";

// The command is a shell line, so tests can chain programs with ";" and quote paths. PluginOutput
// makes the app read the output as title lines, "---" and items; fields that a test cares about
// are changed on the returned entry.
ScriptEntry Plugin(std::string command, std::string name = "plugin") {
  ScriptEntry script;
  script.Name = std::move(name);
  script.Command = std::move(command);
  script.IntervalSec = 3600;  // no tick interferes
  script.TimeoutSec = 20;
  script.EmptyText = "--";
  script.MaxLen = 45;
  script.CleanOutput = 1;
  script.ShowErrBadge = 1;
  script.PluginOutput = 1;
  return script;
}

// Writes an executable file.
void WriteProgram(const std::string& path, const std::string& text) {
  WriteFile(path, text);
  ::chmod(path.c_str(), 0755);
}

// A program that writes each of its arguments on a line of `marker`, then "done".
std::string RecorderText(const std::string& marker) {
  // The lines go to a ".part" file that is renamed at the end, so the marker appears only with its
  // full content and a test that polls for it can read it at once. The path stands in single
  // quotes in the script, so it must not hold one itself.
  return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + marker +
         ".part'\necho done >> '" + marker + ".part'\nmv '" + marker + ".part' '" + marker + "'\n";
}

// Searches depth first and returns the first match, so an item's submenu is searched before the
// items after it; "Tokyo 21:34" is found inside "Zones". Null means no match. The pointer leads
// into `items` and must not be used once that list has changed.
const MenuItem* FindByText(const std::vector<MenuItem>& items, const std::string& text) {
  for (const MenuItem& item : items) {
    if (item.Text == text)
      return &item;
    if (const MenuItem* found = FindByText(item.Submenu, text))
      return found;
  }
  return nullptr;
}

class PluginActionsTest : public ::testing::Test {
 protected:
  // Skipped for a test that never started the app or has already shut it down.
  void TearDown() override {
    if (started_)
      ShutDown(h_.app);
  }

  // Starts the app with these scripts, the first active, and waits for its first result.
  void Start(ScriptList scripts) {
    StartUp(h_.app);
    // Set before the first check that can fail, so TearDown shuts the app down even when Start
    // gives up early.
    started_ = true;
    // The result of the start-up run has to be out of the way first, or it could end the wait
    // below in place of the new scripts' result.
    ASSERT_TRUE(WaitForRun());
    {
      // List and index change under one lock, so no reader that takes it sees the new list with an
      // old index. The lock is released before ApplyStateChange is called.
      std::lock_guard lock(h_.app.state.StateLock);
      h_.app.state.ScriptList = std::move(scripts);
      h_.app.state.ActiveIndex = 0;
    }
    // Read before the change is applied, so a result presented during that call counts too.
    const int64_t before = h_.app.PresentedCount;
    ApplyStateChange(h_.app, StateChange{});
    ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount > before; }));
  }

  // Counts from the moment of the call: a result presented earlier does not satisfy it. Call it
  // right after the click that causes the run, with no pumping in between.
  bool WaitForRun() {
    const int64_t before = h_.app.PresentedCount;
    return PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount > before; });
  }

  // Returns false in two cases: no item has this text, which also fails the test, or the platform
  // refuses the click, as for a disabled item, which does not. A test can therefore expect false
  // for a disabled item. True means only that the click was accepted; its effect has to be pumped
  // for.
  bool Choose(const std::string& text) {
    const MenuItem* item = Menu() ? FindByText(Menu()->Items, text) : nullptr;
    if (!item) {
      ADD_FAILURE() << "no menu item " << text;
      return false;
    }
    return h_.platform.ChooseMenuItem(item->Id);
  }

  const MenuModel* Menu() { return h_.platform.Menu(); }
  std::string Title() { return h_.platform.Status().Title; }

  HeadlessApp h_;
  // True while the app still needs a ShutDown. Tests that shut down early, to restore the
  // environment, reset it so that TearDown does not do so again.
  bool started_ = false;
};

TEST_F(PluginActionsTest, PluginItemsSitBelowTheUpdatedLineWithTheirSubmenus) {
  Start({Plugin(kPlugins + "world-clock.1m.sh", "Clock"), Plugin("echo plain", "Other")});
  EXPECT_EQ(Title(), "\u23F0 12:34");
  const std::vector<MenuItem>& items = Menu()->Items;
  // Stops the test here if the menu is too short, since the checks below index up to 11.
  ASSERT_GE(items.size(), 12u);
  EXPECT_EQ(items[0].Id, kMenuUpdatedLine);
  EXPECT_NE(items[0].Text, "Updated: --:--:--");  // set after the rebuild, not reset by it
  EXPECT_EQ(items[1].ItemType, MenuItem::Type::kSeparator);
  // Both title lines head the plugin's items: the panel shows one at a time.
  EXPECT_EQ(items[2].Text, "\u23F0 12:34");
  EXPECT_EQ(items[3].Text, "12:34 UTC");
  EXPECT_EQ(items[4].ItemType, MenuItem::Type::kSeparator);
  EXPECT_EQ(items[5].Text, "Local: 12:34");
  EXPECT_FALSE(items[5].Enabled);
  EXPECT_EQ(items[6].Text, "Zones");
  EXPECT_EQ(items[6].ItemType, MenuItem::Type::kSubmenu);
  ASSERT_EQ(items[6].Submenu.size(), 4u);
  EXPECT_EQ(items[6].Submenu[0].Text, "Tokyo 21:34");
  EXPECT_EQ(items[6].Submenu[0].ToolTip, "Asia/Tokyo, UTC+9");
  EXPECT_EQ(items[6].Submenu[2].ItemType, MenuItem::Type::kSeparator);
  EXPECT_EQ(items[7].ItemType, MenuItem::Type::kSeparator);
  EXPECT_EQ(items[8].Text, "Open a world clock");
  EXPECT_EQ(items[9].ItemType, MenuItem::Type::kSeparator);
  // Then a heading for the program's own items (a plugin's "---" draws the same line), and
  // the script list, as without plugins.
  EXPECT_EQ(items[10].Id, kMenuOwnItemsHeader);
  EXPECT_EQ(items[10].Text, "Tiloma");
  EXPECT_FALSE(items[10].Enabled);
  EXPECT_EQ(items[11].Id, kMenuFirstScript);
  // Ids follow the items' positions in the parsed list, submenu items included.
  EXPECT_EQ(items[2].Id, kMenuFirstPluginItem + 0);
  // Title lines take 0 and 1, the separator 2, "Local" 3 and "Zones" 4. The four submenu entries
  // take 5 to 8 and the next separator 9, which leaves 10 for "Open a world clock".
  EXPECT_EQ(items[5].Id, kMenuFirstPluginItem + 3);
  EXPECT_EQ(items[6].Submenu[0].Id, kMenuFirstPluginItem + 5);
  EXPECT_EQ(items[8].Id, kMenuFirstPluginItem + 10);

  // Another script: its menu has no plugin items.
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuFirstScript + 1));
  ASSERT_TRUE(WaitForRun());
  // The scripts follow the updated line and its separator directly, so the heading for the
  // program's own items is gone as well. A single title line needs no timer either.
  EXPECT_EQ(Menu()->Items[2].Id, kMenuFirstScript);
  EXPECT_FALSE(h_.platform.HasTimer(h_.app.MainItem().TitleCycleTimer.Number()));
}

TEST_F(PluginActionsTest, ClickOnAnHrefOpensItAndADisabledItemDoesNothing) {
  Start({Plugin(kPlugins + "world-clock.1m.sh")});
  ASSERT_TRUE(Choose("Open a world clock"));
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return !h_.platform.OpenedUris().empty(); }));
  EXPECT_EQ(h_.platform.OpenedUris(),
            std::vector<std::string>{"https://www.timeanddate.com/worldclock/"});
  EXPECT_FALSE(Choose("Local: 12:34"));  // disabled: the platform does not even queue it
  // An id of an item that no longer exists, as a click on a menu of an older result.
  h_.platform.PostEvent(Event::MenuCommand(kMenuFirstPluginItem + 400));
  // Nothing is expected to happen, so there is no condition to wait for; a short fixed time gives
  // a wrong reaction the chance to show.
  testing::PumpFor(h_.app, h_.platform, std::chrono::milliseconds(50));
  EXPECT_EQ(h_.platform.OpenedUris().size(), 1u);
}

TEST_F(PluginActionsTest, AnHrefThatNoProgramOpensSaysSoNamingTheAddress) {
  h_.platform.SetUriHandlerMissing(true);
  Start({Plugin(kPlugins + "world-clock.1m.sh")});
  ASSERT_TRUE(Choose("Open a world clock"));
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return !h_.platform.AlertsShown().empty(); }));
  const AlertRequest& alert = h_.platform.AlertsShown().front();
  EXPECT_EQ(alert.Message, "No program opens this address");
  // The address comes first, then a blank line, then the advice.
  EXPECT_TRUE(alert.Informative.starts_with("https://www.timeanddate.com/worldclock/\n\n"))
      << alert.Informative;
  EXPECT_NE(alert.Informative.find("web browser"), std::string::npos) << alert.Informative;
  // Once per click, and an address that opens says nothing.
  h_.platform.SetUriHandlerMissing(false);
  ASSERT_TRUE(Choose("Open a world clock"));
  // The attempt that failed is recorded too, so the second click brings the list to 2.
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.platform.OpenedUris().size() == 2; }));
  EXPECT_EQ(h_.platform.AlertsShown().size(), 1u);
}

TEST_F(PluginActionsTest, ClickRunsTheProgramWithItsExactArgumentsAndNoShell) {
  const std::string marker = h_.dir / "marker";
  const std::string recorder = h_.dir / "recorder";
  const std::string pwned = h_.dir / "pwned";
  WriteProgram(recorder, RecorderText(marker));
  // Spaces, quotes, a command substitution, a glob and a semicolon: each arrives as written.
  const std::string output = h_.dir / "output";
  // In the file, param2 reads "it's \"q\"" with its backslashes, and the program must receive it's
  // "q" without them. The text is printed from a file so that the shell running the script command
  // does not touch these quotes first.
  WriteFile(output, "T\n---\nRun it | bash=" + recorder +
                        " param1=\"two words\" param2=\"it's \\\"q\\\"\" param3=\"$(touch " +
                        pwned + ")\" param4=* param5=a;b terminal=false\n");
  const std::string script = "cat '" + output + "'";
  Start({Plugin(script)});
  ASSERT_TRUE(Choose("Run it"));
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return ::access(marker.c_str(), F_OK) == 0; }));
  // A shell in between would have expanded the "*" to file names, ended the command at the ";" and
  // run the substitution.
  EXPECT_EQ(ReadFile(marker), "two words\nit's \"q\"\n$(touch " + pwned + ")\n*\na;b\ndone\n");
  EXPECT_NE(::access(pwned.c_str(), F_OK), 0);
}

TEST_F(PluginActionsTest, TerminalProgramsGoThroughTheTerminalEmulator) {
  // A stand-in for the desktop's terminal, first in the search path.
  const std::string bin = h_.dir / "bin";
  const std::string marker = h_.dir / "terminal-marker";
  WriteProgram(bin + "/x-terminal-emulator", RecorderText(marker));
  // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (bin + ":" + saved_path).c_str(), 1);  // before any thread runs
  ::unsetenv("TERMINAL");                                 // the user's choice would come first
  Start({Plugin("printf '%s\\n' T --- 'Top | bash=top param1=-d param2=\"5 0\" terminal=true'")});
  ASSERT_TRUE(Choose("Top"));
  // Kept in a variable and asserted only after the app is shut down and PATH restored, so a
  // timeout here does not leave the changed PATH to later tests.
  bool ran = PumpUntil(h_.app, h_.platform, [&] { return ::access(marker.c_str(), F_OK) == 0; });
  ShutDown(h_.app);
  started_ = false;
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_TRUE(ran);
  // The emulator gets "-e", then the program and its arguments; "5 0" is still one argument.
  EXPECT_EQ(ReadFile(marker), "-e\ntop\n-d\n5 0\ndone\n");
}

TEST_F(PluginActionsTest, ATerminalClickWithoutATerminalSaysWhatToInstallOrSetAndRunsNothing) {
  const std::string marker = h_.dir / "ran";
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  const char* saved_terminal = std::getenv("TERMINAL");
  // The value is copied for the restore at the end. After the variable is changed,
  // `saved_terminal` only tells whether it was set at all and must not be read through.
  const std::string terminal_before = saved_terminal ? saved_terminal : "";
  // No x-terminal-emulator in a search path of one empty folder; the shell is named in full.
  const std::string bin = h_.dir / "bin";
  std::filesystem::create_directories(bin);
  ::setenv("PATH", bin.c_str(), 1);  // before any thread runs
  ::unsetenv("TERMINAL");
  h_.app.CyclePluginTitles = false;
  // The item has no terminal key, and its click still goes to the terminal: that is the default,
  // and terminal=false turns it off.
  Start({Plugin("/bin/echo T; /bin/echo ---; /bin/echo 'Touch | bash=/usr/bin/touch param1=" +
                marker + "'")});
  struct Case {
    const char* terminal;  // $TERMINAL, or null
    // What the alert must contain, quotes included: the program looked for, without its options.
    // "tiloma-no-term -x" is named as "tiloma-no-term".
    const char* named;
  };
  // The order matters: the first case needs TERMINAL unset, and once the second has set it, it
  // stays set until the end of the test.
  const Case cases[] = {{nullptr, "\"x-terminal-emulator\""},
                        {"tiloma-no-term -x", "\"tiloma-no-term\""}};
  for (const Case& c : cases) {
    if (c.terminal)
      ::setenv("TERMINAL", c.terminal, 1);
    // Alerts pile up across the cases, so each one waits for the count to grow and reads the last
    // alert.
    const size_t before = h_.platform.AlertsShown().size();
    ASSERT_TRUE(Choose("Touch"));
    ASSERT_TRUE(
        PumpUntil(h_.app, h_.platform, [&] { return h_.platform.AlertsShown().size() > before; }));
    const AlertRequest& alert = h_.platform.AlertsShown().back();
    EXPECT_EQ(alert.Message, "No terminal program found");
    EXPECT_NE(alert.Informative.find(c.named), std::string::npos) << alert.Informative;
    EXPECT_NE(alert.Informative.find("Set TERMINAL"), std::string::npos) << alert.Informative;
    EXPECT_NE(alert.Informative.find("x-terminal-emulator, such as xterm"), std::string::npos)
        << alert.Informative;
  }
  ShutDown(h_.app);
  started_ = false;
  ::setenv("PATH", saved_path.c_str(), 1);
  if (saved_terminal)
    ::setenv("TERMINAL", terminal_before.c_str(), 1);
  else
    ::unsetenv("TERMINAL");
  // The program must not be started directly when no terminal is found. Checked after shutdown,
  // when the clicks have been dealt with.
  EXPECT_NE(::access(marker.c_str(), F_OK), 0);
}

TEST_F(PluginActionsTest, OutputStartsNothingUntilAnItemIsClicked) {
  // The four programs that must not run share this one file, so a single check covers them all.
  const std::string unclicked = h_.dir / "unclicked";
  const std::string clicked = h_.dir / "clicked";
  const std::string output = h_.dir / "output";
  // Programs on a title line, an item, a hidden item and an alternate one: only the click runs.
  WriteFile(output, "T | bash=/usr/bin/touch param1=" + unclicked + " terminal=false\nT2\n---\n" +
                        "Never | bash='touch " + unclicked + "' terminal=false refresh=true\n" +
                        "Hidden | dropdown=false bash=/usr/bin/touch param0=" + unclicked +
                        "\nAlt | alternate=true bash=/usr/bin/touch param1=" + unclicked +
                        "\nThis one | bash='touch " + clicked + "' terminal=false\n");
  Start({Plugin("cat '" + output + "'")});
  ASSERT_TRUE(Choose("This one"));
  // Appears only if the bash value is taken as a program and its argument, not as one file name
  // with a space in it.
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return ::access(clicked.c_str(), F_OK) == 0; }));
  EXPECT_NE(::access(unclicked.c_str(), F_OK), 0);
  // Items with dropdown=false or alternate=true are left out of the menu altogether.
  EXPECT_EQ(FindByText(Menu()->Items, "Hidden"), nullptr);
  EXPECT_EQ(FindByText(Menu()->Items, "Alt"), nullptr);
}

TEST_F(PluginActionsTest, RefreshAfterAClickWaitsForTheProgramItStarted) {
  const std::string count = h_.dir / "count";
  const std::string bump = h_.dir / "bump";
  // Slow on purpose: a refresh that did not wait would still read the old count.
  WriteProgram(bump, "#!/bin/sh\nsleep 0.3\necho x >> \"$1\"\n");
  WriteFile(count, "");
  // The title is the number of lines in the count file, 0 while it is empty. `tr` removes the
  // padding that some versions of `wc` print.
  const std::string script = "echo \"count $(wc -l < '" + count +
                             "' | tr -d ' ')\"; echo ---; "
                             "echo 'Bump | bash=" +
                             bump + " param1=" + count +
                             " terminal=false refresh=true'; echo 'Again | refresh=true'";
  Start({Plugin(script)});
  EXPECT_EQ(Title(), "count 0");
  ASSERT_TRUE(Choose("Bump"));
  // No further click and no tick: the new title can only come from refresh=true, after the program
  // has added its line.
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return Title() == "count 1"; }));
  // The finished program has left the list of running ones by the time the refresh it caused is
  // shown.
  EXPECT_EQ(h_.app.MainItem().Programs.Running(), 0u);

  const int64_t before = h_.app.PresentedCount;
  // An item with refresh=true and no program refreshes as well. The title stays "count 1", so the
  // presented count is what shows that a run took place.
  ASSERT_TRUE(Choose("Again"));
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount > before; }));
}

TEST_F(PluginActionsTest, SeveralTitleLinesTakeTurnsInThePanel) {
  ScriptEntry cycling = Plugin("printf '%s\\n' first second third --- item");
  cycling.Prefix = "> ";
  Start({cycling, Plugin("printf '%s\\n' only --- item")});
  // The prefix goes before whichever line is showing, not just the first.
  EXPECT_EQ(Title(), "> first");
  ASSERT_TRUE(h_.platform.HasTimer(h_.app.MainItem().TitleCycleTimer.Number()));
  EXPECT_EQ(h_.platform.TimerPeriod(h_.app.MainItem().TitleCycleTimer.Number()), 4000);
  for (const char* expected : {"> second", "> third", "> first"}) {
    // Fired by hand, so the test does not wait out the period. The third firing wraps from the
    // last line back to the first.
    h_.platform.FireTimer(h_.app.MainItem().TitleCycleTimer.Number());
    ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return Title() == expected; }));
  }
  // A refresh of the same script keeps the turn: a fast script still shows every line.
  h_.platform.FireTimer(h_.app.MainItem().TitleCycleTimer.Number());
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return Title() == "> second"; }));
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow));
  ASSERT_TRUE(WaitForRun());
  EXPECT_EQ(Title(), "> second");
  EXPECT_TRUE(h_.platform.HasTimer(h_.app.MainItem().TitleCycleTimer.Number()));
  h_.platform.FireTimer(h_.app.MainItem().TitleCycleTimer.Number());
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return Title() == "> third"; }));
  // One title line: nothing to cycle.
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuFirstScript + 1));
  ASSERT_TRUE(WaitForRun());
  EXPECT_EQ(Title(), "only");
  EXPECT_FALSE(h_.platform.HasTimer(h_.app.MainItem().TitleCycleTimer.Number()));
}

TEST_F(PluginActionsTest, BarModulesShowTheFirstTitleLineOnly) {
  // Set before Start, so that the first result is already shown without cycling.
  h_.app.CyclePluginTitles = false;
  Start({Plugin("printf '%s\\n' first second --- item")});
  EXPECT_EQ(Title(), "first");
  EXPECT_FALSE(h_.platform.HasTimer(h_.app.MainItem().TitleCycleTimer.Number()));
}

TEST_F(PluginActionsTest, FailedRunShowsTheBadgeAndNoPluginItems) {
  const std::string flag = h_.dir / "fail";
  // The last command sets the exit status: 0 while the flag file is missing, 1 once it exists.
  // Both runs print the same text, so only the status can explain a difference.
  const std::string script = "echo up; echo ---; echo item; [ ! -e '" + flag + "' ]";
  Start({Plugin(script)});
  // The item is there after a good run, which gives its absence after the failed one a meaning.
  ASSERT_NE(FindByText(Menu()->Items, "item"), nullptr);
  WriteFile(flag, "");
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow));
  // The badge carries the exit status and goes before the title that the failed run printed.
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return Title() == "[Err 1] up"; }));
  EXPECT_EQ(FindByText(Menu()->Items, "item"), nullptr);
}

TEST_F(PluginActionsTest, ScriptsSeeTheDarkAppearance) {
  // Set before Start, because a script gets its environment when it is run.
  h_.platform.SetAppearanceName("Adwaita-dark");
  Start({Plugin("echo \"$XBARDarkMode $TILOMA_DARK_MODE\"")});
  EXPECT_EQ(Title(), "true true");
}

// A 1x1 PNG, as plugins embed their icons.
constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg"
    "==";

TEST_F(PluginActionsTest, TitleImageAndToolTipTakeTheItemUntilThePluginStopsAskingForThem) {
  const std::string output = h_.dir / "output";
  // Replaces what the script will print next. The app sees it only after a refresh.
  auto prints = [&](const std::string& title) { WriteFile(output, title + "\n---\nitem\n"); };
  ScriptEntry script = Plugin("cat '" + output + "'", "Disk");
  script.SymbolName = "cpu";
  script.Description = "free space";
  // The platform has to know both names, as the test expects each of them to show at some point.
  h_.platform.SetKnownSymbols({"cpu", std::string(kPausedSymbol)});
  {
    std::lock_guard lock(h_.app.state.StateLock);
    h_.app.state.ShowToolTips = 1;
  }
  prints("80% | image=" + std::string(kPngBase64) + " tooltip='Disk: 80% used'");
  Start({script});
  // A reference to the platform's own status, so the checks further down see each later change
  // through it.
  const HeadlessStatusItem& status = h_.platform.Status();
  ASSERT_TRUE(status.Image.has_value());
  EXPECT_TRUE(status.Image->Encoded.starts_with("\x89PNG"));
  EXPECT_FALSE(status.Image->Template);
  // The image takes the place of the script's "cpu" symbol; the two are not shown together.
  EXPECT_EQ(status.Symbol, "");
  EXPECT_EQ(status.ToolTip, "Disk: 80% used");

  // A template follows the appearance the app sees; the pause still shows as the pause.
  h_.platform.SetAppearanceName("Adwaita-dark");
  prints("81% | templateImage=" + std::string(kPngBase64));
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow));
  ASSERT_TRUE(WaitForRun());
  ASSERT_TRUE(status.Image.has_value());
  EXPECT_TRUE(status.Image->Template);
  EXPECT_TRUE(status.Image->Dark);
  // The script's own tooltip is its name, then its description on the next line.
  EXPECT_EQ(status.ToolTip, "Disk\nfree space");  // no tooltip of its own: the script's
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuPauseResume));
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return !status.Image.has_value(); }));
  EXPECT_EQ(status.Symbol, kPausedSymbol);
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuPauseResume));
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return status.Image.has_value(); }));

  // An image we refuse, and one the platform cannot read: the symbol, and one notice for
  // each refusal however often the plugin prints it.
  struct Case {
    const char* what;
    std::string image;
  };
  const Case cases[] = {
      {"not base64", "image=@@@"},
      {"not an image", "image=aGVsbG8gd29ybGQ="},
      {"a GIF the platform does not read",
       "templateImage=R0lGODlhEAAQAAAAACH5BAEAAAAALAAAAAAQABAAAAIOjI+py+0Po5y02ouzPgUAOw=="},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    // The second round prints the same refused image again and must add no second notice.
    for (int refresh = 0; refresh < 2; ++refresh) {
      prints("82% | " + c.image);
      ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow));
      ASSERT_TRUE(WaitForRun());
      EXPECT_FALSE(status.Image.has_value()) << c.what;
      EXPECT_EQ(status.Symbol, "cpu") << c.what;
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The first and last positions are equal when there is one notice, but also when there is
    // none, as both are then npos. The next check rules that out.
    EXPECT_EQ(said.find("the title image of \"Disk\""), said.rfind("the title image of")) << said;
    EXPECT_NE(said.find("the title image of \"Disk\" cannot be shown (it must be a base64 PNG, "
                        "JPEG or GIF of at most 2048 pixels a side)"),
              std::string::npos)
        << c.what << ": " << said;
    // A run without an image ends each case; the last of these runs is also what the checks after
    // the loop look at.
    prints("83%");
    ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuRefreshNow));
    ASSERT_TRUE(WaitForRun());
  }
  // It stops asking: the symbol and the script's tooltip come back.
  EXPECT_FALSE(status.Image.has_value());
  EXPECT_EQ(status.Symbol, "cpu");
  EXPECT_EQ(status.ToolTip, "Disk\nfree space");
}

TEST_F(PluginActionsTest, RealisticPluginsRunEndToEnd) {
  Start({Plugin(kPlugins + "disk-usage.5m.sh"), Plugin(kPlugins + "status-light.10s.sh")});
  // Disk usage: a percentage, colour and font ignored, a link and a refresh item.
  EXPECT_NE(Title().find("%"), std::string::npos) << Title();
  EXPECT_EQ(Title().find("color"), std::string::npos) << Title();
  const MenuItem* root = nullptr;
  // Searched by prefix, as the rest of the text varies with the disk, so FindByText cannot be
  // used.
  for (const MenuItem& item : Menu()->Items) {
    if (item.Text.starts_with("Root: "))
      root = &item;
  }
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Text.find("font"), std::string::npos);
  ASSERT_TRUE(Choose("Open the root folder"));
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return !h_.platform.OpenedUris().empty(); }));
  EXPECT_EQ(h_.platform.OpenedUris().back(), "file:///");

  // An image plugin: the good icon reaches the menu as PNG bytes, the broken one is dropped.
  ASSERT_TRUE(h_.platform.ChooseMenuItem(kMenuFirstScript + 1));
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return Title() == "Service: down"; }));
  // Looked up after the switch, in the new script's menu; `root` belongs to the earlier menu and
  // is not used from here on.
  const MenuItem* down = FindByText(Menu()->Items, "Service down");
  ASSERT_NE(down, nullptr);
  EXPECT_TRUE(down->EncodedImage.starts_with("\x89PNG"));
  const MenuItem* broken = FindByText(Menu()->Items, "Broken icon");
  // Only the picture is lost; the item itself stays in the menu.
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(broken->EncodedImage.empty());
}

}  // namespace
}  // namespace tiloma
