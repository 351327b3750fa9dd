/*
 * Runs real shell commands as streaming scripts in a headless app and watches the title, menu,
 * timers and processes that result. Start writes the settings and starts the app; after that Pump
 * drives it until a condition holds. Many commands stop at `read go` until ClickStream sends a
 * line to their input, which lets a test decide when the next output comes. A closing `sleep 1000`
 * keeps a script alive, so that its end is the app's doing. Code that edits the script list takes
 * StateLock first and then calls ApplyStateChange.
 */
#include "app/stream_cycle.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>

#include "app/apply_state_change.h"
#include "app/event_loop.h"
#include "app/menu_commands.h"
#include "app/refresh_cycle.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "base/ids.h"
#include "base/script_fields.h"
#include "exec/child_process.h"
#include "settings/plugin_script.h"
#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;

// The search goes on after the inserted text, so a `to` that contains `from` is not replaced
// again. Text without `from` stays as it is, with no error.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// True once no process of the group `group` is alive; a zombie waiting for whoever collects
// orphans here has stopped all the same.
bool GroupGone(pid_t group) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // In /proc only the entries named by digits alone are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::string stat = testing::ReadProcFile("/proc/" + name + "/stat");
    // The command name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are read after the last one. For "7 (a) b) S 1 7" that gives state S, parent 1 and group 7.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
      continue;
    char state = '?';
    int parent = 0;
    int pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) == 3 &&
        pgrp == group && state != 'Z' && state != 'X')
      return false;
  }
  return true;
}

// An app whose first script streams `command` (S:) and whose second runs once (B:).
class StreamCycleTest : public ::testing::Test {
 public:
  // ShutDown must run once per test, so this skips it when Quit has already done it.
  void TearDown() override {
    if (!shut_down_)
      ShutDown(h_.app);
  }

  // `extra` goes into the first script's section and replaces the default "Streaming = 1", so a
  // caller that passes its own lines has to repeat that one if it wants it.
  void Start(const std::string& command, const std::string& extra = "Streaming = 1\n",
             int64_t interval = 1) {
    std::string text = testing::SettingsText({{"stream", "S:", command}, {"once", "B:", "echo b"}});
    // The searched text ends in "Prefix = S:", which limits the change to the first script; the
    // second keeps its 3600 seconds. It must match what SettingsText writes exactly, or nothing is
    // replaced. The timeout of 1 second is far below the commands' `sleep 1000`, so a stream held
    // to it would end early.
    Replace(text, "IntervalSec = 3600\nTimeoutSec = 5\nPrefix = S:",
            "IntervalSec = " + std::to_string(interval) + "\nTimeoutSec = 1\nPrefix = S:");
    // Inserting before the header "[Script_1]" puts the lines at the end of the first script's
    // section.
    text.replace(text.find("[Script_1]"), 0, extra);
    testing::WriteFile(h_.dir / "home/.config/Tiloma/settings.scrp", text);
    StartUp(h_.app);
  }
  bool Pump(const std::function<bool()>& done) {
    return testing::PumpUntil(h_.app, h_.platform, done, 60s);
  }
  // Looks at the current title only. One that may already have been replaced has to be looked up
  // with Shown.
  bool WaitForTitle(const std::string& title) {
    return Pump([&] { return h_.platform.Status().Title == title; });
  }
  // Searches the titles set so far, which also lets a test check that a title never appeared.
  bool Shown(const std::string& title) {
    const auto& history = h_.platform.Status().TitleHistory;
    return std::find(history.begin(), history.end(), title) != history.end();
  }
  TrayItem& Item() { return h_.app.MainItem(); }
  ItemStream& Stream() { return Item().Stream; }
  // Gives 0 when nothing runs. Tests also pass the result to GroupGone as a group number, which
  // relies on the stream's shell leading its own process group.
  pid_t StreamPid() { return Stream().Run ? Stream().Run->Pid() : 0; }
  void Quit() {
    ShutDown(h_.app);
    shut_down_ = true;
  }

  HeadlessApp h_;
  bool shut_down_ = false;
};

TEST_F(StreamCycleTest, EachLineIsTheTitleWhileTheScriptRunsAndPartsWaitForTheirLineFeed) {
  Start("echo first; read go; printf 'half'; read go; printf ' whole\\n'; sleep 1000");
  // The app has not been pumped yet, so no output can have been handled and the starting text
  // still stands.
  EXPECT_EQ(h_.platform.Status().Title, "Starting...");
  ASSERT_TRUE(WaitForTitle("S:first"));
  const pid_t pid = StreamPid();
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(GroupGone(pid));  // shown while the script still runs
  // Nothing is polled while it is silent: no refresh timer, no pacing.
  EXPECT_FALSE(Item().RefreshTimer.Active());
  EXPECT_TRUE(Pump([&] { return !Stream().PaceTimer.Active(); }));

  // Each click releases one `read go`: the first lets out "half" without a line feed, the second "
  // whole" with one. Only the joined line may become a title.
  EXPECT_TRUE(ClickStream(h_.app, Item(), 1));
  EXPECT_TRUE(ClickStream(h_.app, Item(), 1));
  ASSERT_TRUE(WaitForTitle("S:half whole"));
  EXPECT_FALSE(Shown("S:half"));
  EXPECT_EQ(StreamPid(), pid);  // one process all along
}

TEST_F(StreamCycleTest, LinesThatComeTogetherShowTheFirstThenTheNewest) {
  // All three lines come from one printf. Whether "b" is ever shown is left open; the test asks
  // only for the first and the last.
  Start("printf 'a\\nb\\nc\\n'; sleep 1000");
  ASSERT_TRUE(WaitForTitle("S:c"));
  EXPECT_TRUE(Shown("S:a"));  // the first, though it came with the others
}

TEST_F(StreamCycleTest, PluginBlocksUpToTildesReplaceTitleAndMenuTogether) {
  Start(
      "printf 'one\\n---\\nfirst item\\n~~~\\n'; read go; printf 'two\\n---\\nsecond "
      "item\\n~~~\\n';"
      " sleep 1000",
      "Streaming = 1\nPluginOutput = 1\n");
  ASSERT_TRUE(WaitForTitle("S:one"));
  // Menu() may give null, which counts as the item not being there, so the condition can be asked
  // again while pumping.
  auto has_item = [&](const std::string& text) {
    const MenuModel* menu = h_.platform.Menu();
    return menu && std::any_of(menu->Items.begin(), menu->Items.end(),
                               [&](const MenuItem& item) { return item.Text == text; });
  };
  EXPECT_TRUE(Pump([&] { return has_item("first item"); }));
  ClickStream(h_.app, Item(), 1);
  ASSERT_TRUE(WaitForTitle("S:two"));
  // Both halves are needed: the new item alone would also be there if the second block were
  // appended to the first.
  EXPECT_TRUE(Pump([&] { return has_item("second item") && !has_item("first item"); }));
}

TEST_F(StreamCycleTest, AStreamablePluginFileStreamsWithoutTheSettingAndItsLastBlockSettles) {
  const std::string path = h_.dir / "clock.sh";
  testing::WriteFile(path,
                     "#!/bin/sh\n# <swiftbar.type>streamable</swiftbar.type>\n"
                     "echo '~~~'; echo tick; echo ---; echo menu; sleep 1000\n");
  ::chmod(path.c_str(), 0755);
  ScriptEntry plugin = DefaultScript();
  plugin.Command = ShellQuotedPath(path);
  plugin.PluginOutput = 1;
  // The test sets no Streaming field here; the answer comes from the type tag in the file that the
  // command names.
  EXPECT_TRUE(IsStreamingScript(plugin));
  plugin.Command += " x";  // not the plugin file alone any more
  EXPECT_FALSE(IsStreamingScript(plugin));

  // Its block has no "~~~" after it: it is shown once its lines stop coming.
  Start(ShellQuotedPath(path), "PluginOutput = 1\n");
  ASSERT_TRUE(WaitForTitle("S:tick"));
  EXPECT_GT(StreamPid(), 0);
}

TEST_F(StreamCycleTest, AnUnfinishedBlockAfterAFinishedOneIsShownOnceItsLinesStop) {
  // "A" is closed by "~~~" but "B" is not, so "B" can be shown only because no more lines follow
  // it.
  Start("printf 'A\\n~~~\\nB\\n'; sleep 1000", "Streaming = 1\nPluginOutput = 1\n");
  ASSERT_TRUE(WaitForTitle("S:B"));
  EXPECT_TRUE(Shown("S:A"));
  EXPECT_TRUE(Pump([&] { return !Stream().PaceTimer.Active(); }));  // then nothing ticks
}

TEST_F(StreamCycleTest, AnEndedStreamShowsItsExitAndRestartsAfterADoublingWait) {
  const std::string runs = h_.dir / "runs";
  Start("echo run >> '" + runs + "'; echo x; exit 3");
  ASSERT_TRUE(WaitForTitle("S:[Err 3] x"));
  std::vector<int64_t> waits;
  // Runs again and again while the app is pumped, so a wait is noted only when its period differs
  // from the last one noted. Between waits the script is running and there is no timer to read.
  auto record_wait = [&] {
    if (!Stream().RestartTimer.Active())
      return false;
    const int64_t period = h_.platform.TimerPeriod(Stream().RestartTimer.Number());
    if (waits.empty() || waits.back() != period)
      waits.push_back(period);
    return waits.size() >= 3;
  };
  ASSERT_TRUE(Pump(record_wait));
  // Periods are in milliseconds: 1, 2 and 4 seconds. Each wait follows a run that ended, so the
  // file must hold at least three lines by the third.
  EXPECT_EQ(waits, (std::vector<int64_t>{1000, 2000, 4000}));
  const std::string started = testing::ReadFile(runs);
  EXPECT_GE(std::count(started.begin(), started.end(), '\n'), 3);

  // Refresh Now starts an ended stream at once.
  const std::string before = testing::ReadFile(runs);
  // The stream has to be between runs here. While one is running, Refresh Now is a line on its
  // input and starts nothing.
  ASSERT_TRUE(Stream().RestartTimer.Active());
  DispatchEvent(h_.app, Event::MenuCommand(kMenuRefreshNow));
  EXPECT_TRUE(Pump([&] { return testing::ReadFile(runs).size() > before.size(); }));
}

// One way to end a stream. `stop` gets the fixture itself, which is why the fixture's members are
// public.
struct StopCase {
  const char* name;
  std::function<void(StreamCycleTest&)> stop;
};

// GoogleTest finds this by its name and argument type, and prints the case's name in place of its
// raw bytes.
void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.name;
}

class StreamStopTest : public StreamCycleTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StreamStopTest, TheWholeTreeStopsAndNothingSurvives) {
  // A pipeline and a background job: the group, not only the shell.
  Start("sleep 1000 & echo up; sleep 1000 | cat");
  ASSERT_TRUE(WaitForTitle("S:up"));
  // Kept before the stop, since afterwards StreamPid gives 0 or the number of a new run.
  const pid_t group = StreamPid();
  ASSERT_GT(group, 0);
  GetParam().stop(*this);
  EXPECT_TRUE(testing::Eventually([&] { return GroupGone(group); }, 20s));
  // Not a check for 0, because a changed command starts a new stream in place of the old one.
  EXPECT_EQ(StreamPid() == group, false);
}

// The names become part of the test names, so they must be unique and made of letters and digits.
// Cases that edit the list do so in an inner block, which releases StateLock before
// ApplyStateChange is called.
const StopCase kStops[] = {
    {"Switch", [](StreamCycleTest& t) { SwitchScript(t.h_.app, 1); }},
    {"Pause", [](StreamCycleTest& t) { TogglePause(t.h_.app); }},
    {"Quit", [](StreamCycleTest& t) { t.Quit(); }},
    {"StreamingTurnedOff",
     [](StreamCycleTest& t) {
       {
         std::lock_guard lock(t.h_.app.state.StateLock);
         t.h_.app.state.ScriptList[0].Streaming = 0;
       }
       ApplyStateChange(t.h_.app, StateChange{});
     }},
    {"CommandChanged",
     [](StreamCycleTest& t) {
       {
         std::lock_guard lock(t.h_.app.state.StateLock);
         t.h_.app.state.ScriptList[0].Command = "echo new; sleep 1000";
       }
       ApplyStateChange(t.h_.app, StateChange{});
     }},
    {"Deleted",
     [](StreamCycleTest& t) {
       {
         std::lock_guard lock(t.h_.app.state.StateLock);
         t.h_.app.state.ScriptList.erase(t.h_.app.state.ScriptList.begin());
       }
       ApplyStateChange(t.h_.app, StateChange{});
     }},
};

INSTANTIATE_TEST_SUITE_P(Requests, StreamStopTest, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase>& stop) {
                           return std::string(stop.param.name);
                         });

TEST_F(StreamCycleTest, AChangeThatLeavesItRunningTheSameWayKeepsItAndResumeStartsItAgain) {
  Start("echo up; sleep 1000");
  ASSERT_TRUE(WaitForTitle("S:up"));
  const pid_t pid = StreamPid();
  {
    std::lock_guard lock(h_.app.state.StateLock);
    h_.app.state.ScriptList[0].Prefix = "T:";   // only how it is shown
    h_.app.state.ScriptList[0].TimeoutSec = 9;  // does not apply to a stream
  }
  ApplyStateChange(h_.app, StateChange{});
  // The same process number shows that the change did not restart the script; the new prefix is
  // seen further down, on the run after the pause.
  EXPECT_EQ(StreamPid(), pid);

  TogglePause(h_.app);
  EXPECT_EQ(StreamPid(), 0);
  TogglePause(h_.app);
  // A number other than the old one proves that resuming started a new process.
  EXPECT_TRUE(Pump([&] { return StreamPid() > 0 && StreamPid() != pid; }));
  EXPECT_TRUE(WaitForTitle("T:up"));
}

TEST_F(StreamCycleTest, AReorderKeepsTheStreamAndItsLinesStillCount) {
  Start("echo ready; while read b; do echo got$b; done");
  ASSERT_TRUE(WaitForTitle("S:ready"));
  const pid_t pid = StreamPid();
  {
    std::lock_guard lock(h_.app.state.StateLock);
    // The swap and the new ActiveIndex belong together: the streaming script moves from place 0 to
    // 1 and stays the active one.
    std::swap(h_.app.state.ScriptList[0], h_.app.state.ScriptList[1]);
    h_.app.state.ActiveIndex = 1;
  }
  StateChange change;
  change.Restart = false;  // as the window's move buttons ask
  ApplyStateChange(h_.app, change);
  // The click has to reach the script at its new place, and the line it answers with has to be
  // accepted from a run that began at the old one.
  ClickStream(h_.app, Item(), 2);
  EXPECT_TRUE(WaitForTitle("S:got2"));
  EXPECT_EQ(StreamPid(), pid);
}

TEST_F(StreamCycleTest, ClicksAndRefreshNowAreLinesOnItsInput) {
  Start("echo ready; while read b; do echo got$b; done");
  ASSERT_TRUE(WaitForTitle("S:ready"));
  // Refresh Now arrives as the line "1", the same as a click with button 1.
  DispatchEvent(h_.app, Event::MenuCommand(kMenuRefreshNow));
  ASSERT_TRUE(WaitForTitle("S:got1"));
  // A bar's click: the button goes to the script, not to the command it would mean.
  for (int button : {3, 2, 5, 4}) {
    Event click = Event::MenuCommand(kMenuRunNext);
    click.Button = button;
    DispatchEvent(h_.app, std::move(click));
    ASSERT_TRUE(WaitForTitle("S:got" + std::to_string(button)));
  }
  std::lock_guard lock(h_.app.state.StateLock);
  // Had the clicks run the command they carry, kMenuRunNext, another script would be active by
  // now.
  EXPECT_EQ(h_.app.state.ActiveIndex, 0);
}

TEST_F(StreamCycleTest, AScriptThatNeverReadsItsInputDoesNotHoldTheProgram) {
  // `read` takes its input from /dev/null and returns at once, so nothing ever empties the pipe
  // that the clicks are written to.
  Start("echo up; read go < /dev/null; sleep 0.2; echo later; sleep 1000");
  ASSERT_TRUE(WaitForTitle("S:up"));
  // Far more than its pipe holds: the rest are dropped, none waits.
  for (int i = 0; i < 200000; ++i)
    ClickStream(h_.app, Item(), 1);
  EXPECT_TRUE(WaitForTitle("S:later"));
}

TEST_F(StreamCycleTest, AMegabyteLineIsCutAndTheNextLineStillComes) {
  // The 1048576 bytes hold no line feed; the `echo` after them ends the line.
  Start("head -c 1048576 /dev/zero | tr '\\0' x; echo; read go; echo small; sleep 1000");
  ASSERT_TRUE(Pump([&] { return !Item().Shown.LastOutput.empty(); }));
  // The kept part is exactly the limit long, and the check below finds nothing but the line's own
  // character in it.
  EXPECT_EQ(Item().Shown.LastOutput.size(), kMaxChildLineBytes);
  EXPECT_EQ(Item().Shown.LastOutput.find_first_not_of('x'), std::string::npos);
  ClickStream(h_.app, Item(), 1);
  EXPECT_TRUE(WaitForTitle("S:small"));
}

TEST_F(StreamCycleTest, AFloodShowsItsNewestLineWithoutAnUpdatePerLine) {
  // `seq` writes a million lines without a pause. The last, 1000000, has to end up as the title
  // however many before it were skipped.
  Start("seq 1 1000000; read go; echo done; sleep 1000");
  ASSERT_TRUE(WaitForTitle("S:1000000"));
  // Coalesced: a handful of updates for a million lines.
  EXPECT_LT(h_.app.PresentedCount, 10000);
  ClickStream(h_.app, Item(), 1);
  EXPECT_TRUE(WaitForTitle("S:done"));
}

}  // namespace
}  // namespace tiloma
