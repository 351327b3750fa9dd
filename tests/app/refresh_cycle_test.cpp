/*
 * Tests how a script's run is started, how its result is accepted or dropped, and what the status
 * item then shows. A result carries the generation and script index it belongs to, and
 * PresentResult compares them with the present state before it sets title, symbol, tool tip and
 * attention. The first fixture hands made-up results straight to PresentResult; the second runs
 * real shell scripts that wait for a gate file, on a worker thread and on the main loop. Both
 * count started runs by the change in Generation. Run records and scripts are shared with workers,
 * so the tests take StateLock around most accesses to them.
 */
#include "app/refresh_cycle.h"
#include "app/menu_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>

#include "app/apply_state_change.h"
#include "app/event_loop.h"
#include "app/import_export.h"
#include "app/settings_reload.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "context/script_ops.h"
#include "exec/thread_facility.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "settingswindow/settings_window.h"
#include "support/exec_test_support.h"
#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;

// A worker stand-in that stays alive until released, so "a run is in progress" is certain.
class BusyWorker {
 public:
  // Keeps references into the app, so the app must outlive this object. The thread exists before
  // the record names it, and the record is changed under StateLock like that of a real run.
  explicit BusyWorker(App& app) : state_(app.state), run_(app.MainItem().Run) {
    handle_ = StartThread([this] {
      std::unique_lock lock(mutex_);
      // The predicate is checked before the first wait, so a Release that comes before the thread
      // gets here is not lost.
      released_cv_.wait(lock, [this] { return released_; });
    });
    std::lock_guard lock(state_.StateLock);
    run_.WorkerRunning = true;
    run_.WorkerThread = handle_;
  }
  // The thread uses this object's mutex and condition variable, so it is released and waited for
  // before they are destroyed. Doing so again after an explicit Release changes nothing.
  ~BusyWorker() { Release(); }
  // Ends the thread but leaves WorkerRunning and WorkerThread as they were. StartRun has to find
  // out by itself that the worker is gone, which RefreshDuringARunIsDroppedNotQueued relies on.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
    WaitThread(handle_, 10000);
  }

 private:
  AppState& state_;
  RunRecord& run_;
  std::mutex mutex_;
  std::condition_variable released_cv_;
  // Guarded by mutex_.
  bool released_ = false;
  ThreadHandle handle_;
};

class RefreshCycleTest : public ::testing::Test {
 protected:
  // Drains the first run so that each test begins with no run in progress and an unchanging
  // generation.
  void SetUp() override {
    StartUp(h_.app);
    DrainRunsOfStartUp();
  }
  void TearDown() override { ShutDown(h_.app); }

  // The result start-up's first run posted, handled as the loop would.
  void DrainRunsOfStartUp() {
    // The lock is held for the check only and not during the wait, since the running flag is
    // changed under the same lock. Waiting in short steps lets the flag be looked at again each
    // time.
    for (;;) {
      {
        std::lock_guard lock(h_.app.state.StateLock);
        if (!h_.app.MainItem().Run.WorkerRunning)
          break;
      }
      WaitThread(h_.app.MainItem().Run.LastStartedWorker, 100);
    }
    // Run results are presented; other events are taken off the queue and dropped. Tests also call
    // this after runs of their own, so it must not be used where another queued event still
    // matters.
    while (auto event = h_.platform.FetchEvent()) {
      if (event->Kind == EventKind::kRunResult) {
        PresentResult(h_.app, h_.app.MainItem(),
                      std::static_pointer_cast<RunResult>(event->Payload));
      }
    }
  }

  // Stamps the result with the generation and active script of this moment, so PresentResult
  // accepts it as long as neither changes. Tests make an outdated result by altering a stamp or by
  // switching scripts afterwards.
  std::shared_ptr<RunResult> CurrentResult(std::string output) {
    auto result = std::make_shared<RunResult>();
    std::lock_guard lock(h_.app.state.StateLock);
    result->Generation = h_.app.MainItem().Run.Generation;
    result->Index = h_.app.state.ActiveIndex;
    result->Output = std::move(output);
    return result;
  }

  int64_t Generation() {
    std::lock_guard lock(h_.app.state.StateLock);
    return h_.app.MainItem().Run.Generation;
  }

  HeadlessApp h_;
};

// The title is prefix, then badge, then output, and the limit applies to all of it. A title that
// is too long keeps its first `max_len` minus 3 units and gets "...", so the dots count too.
TEST_F(RefreshCycleTest, TitleFollowsPrefixBadgeAndLengthRules) {
  struct Case {
    const char* what;
    std::string prefix;
    int64_t max_len;
    int64_t badge;
    std::string output;
    int64_t exit_code;
    int64_t error;
    // A time-out wins over the exit code: with exit code 1 and the error flag set as well, the
    // badge is still "[Timeout]".
    int64_t timed_out;
    std::string title;
  };
  // "Load: 1.23 1.45 1.67" with limit 10 keeps 7 units, "Load: 1". "[Err 2] xyz" has 11, so it is
  // cut to "[Err 2]" and dots. An emoji counts as two units, as in UTF-16: "abc😀def" has 8, and
  // with limit 7 the cut after 4 would split the emoji, so it moves back to 3. With limit 8,
  // "abc😀defg" has 9 and keeps 5, which takes in the whole emoji.
  const Case cases[] = {
      {"prefix and cut", "Load: ", 10, 1, "1.23 1.45 1.67", 0, 0, 0, "Load: 1..."},
      {"exactly max length", "", 5, 0, "abcde", 0, 0, 0, "abcde"},
      {"one past max length", "", 5, 0, "abcdef", 0, 0, 0, "ab..."},
      {"timeout with badge", "", 45, 1, "Timed out after 5s", 1, 1, 1,
       "[Timeout] Timed out after 5s"},
      {"timeout without badge", "", 45, 0, "Timed out after 5s", 1, 1, 1, "Timed out after 5s"},
      {"failure with badge", "", 45, 1, "no such file", 2, 1, 0, "[Err 2] no such file"},
      {"start failure", "", 45, 1, "Exec failed", -1, 1, 0, "[Err -1] Exec failed"},
      {"failure without badge", "", 45, 0, "no such file", 2, 1, 0, "no such file"},
      {"badge counts towards the limit", "", 10, 1, "xyz", 2, 1, 0, "[Err 2]..."},
      {"prefix before badge", "P:", 45, 1, "x", 3, 1, 0, "P:[Err 3] x"},
      {"cut before an emoji", "", 6, 0, "abc😀def", 0, 0, 0, "abc..."},
      {"cut inside an emoji moves back", "", 7, 0, "abc😀def", 0, 0, 0, "abc..."},
      {"emoji kept whole when it fits", "", 8, 0, "abc😀defg", 0, 0, 0, "abc😀..."},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(h_.app.state.StateLock);
      ScriptEntry& script = h_.app.state.ScriptList[0];
      script.Prefix = c.prefix;
      script.MaxLen = c.max_len;
      script.ShowErrBadge = c.badge;
    }
    auto result = CurrentResult(c.output);
    result->ExitCode = c.exit_code;
    result->ErrorFlag = c.error;
    result->TimedOut = c.timed_out;
    PresentResult(h_.app, h_.app.MainItem(), result);
    EXPECT_EQ(h_.platform.Status().Title, c.title) << c.what;
    EXPECT_EQ(h_.app.MainItem().Shown.LastTitle, c.title) << c.what;
    // The full output is kept without prefix, badge or cut; copying uses this text.
    EXPECT_EQ(h_.app.MainItem().Shown.LastOutput, c.output) << c.what;
  }
}

TEST_F(RefreshCycleTest, ResultsOfOtherRunsOrScriptsAreDiscarded) {
  PresentResult(h_.app, h_.app.MainItem(), CurrentResult("shown"));
  ASSERT_EQ(h_.platform.Status().Title, "Load: shown");

  auto stale = CurrentResult("stale");
  // One generation back with the right index stands for an earlier run of the same script. The
  // next result has the right generation but another script's index, and the last one is null;
  // each must leave title and output alone.
  stale->Generation -= 1;
  PresentResult(h_.app, h_.app.MainItem(), stale);
  auto other_script = CurrentResult("other");
  other_script->Index = 1;
  PresentResult(h_.app, h_.app.MainItem(), other_script);
  PresentResult(h_.app, h_.app.MainItem(), nullptr);
  EXPECT_EQ(h_.platform.Status().Title, "Load: shown");
  EXPECT_EQ(h_.app.MainItem().Shown.LastOutput, "shown");
}

TEST_F(RefreshCycleTest, RefreshDuringARunIsDroppedNotQueued) {
  BusyWorker busy(h_.app);
  int64_t generation = Generation();
  StartRun(h_.app, h_.app.MainItem());
  RefreshTick(h_.app, h_.app.MainItem());
  // Both the direct request and the tick must return without starting a run.
  EXPECT_EQ(Generation(), generation);
  busy.Release();
  // Once the worker is gone the next request starts a run even though its handle lingers.
  StartRun(h_.app, h_.app.MainItem());
  // Exactly one more: had the two dropped requests been queued, the count would be higher once the
  // worker was gone.
  EXPECT_EQ(Generation(), generation + 1);
  DrainRunsOfStartUp();
}

TEST_F(RefreshCycleTest, SwitchDuringARunStartsNothingAndDropsTheOldResult) {
  // Stamped while script 0 is active. The switch does not change the generation, so the index
  // alone marks this result as the old script's.
  auto old_result = CurrentResult("old script");
  BusyWorker busy(h_.app);
  int64_t generation = Generation();
  SwitchScript(h_.app, 1);
  EXPECT_EQ(h_.app.state.ActiveIndex, 1);
  EXPECT_EQ(Generation(), generation);
  // Timer and symbol follow the new script at once, 30 s being 30,000 ms, although no run of it
  // has started.
  EXPECT_EQ(h_.platform.TimerPeriod(h_.app.MainItem().RefreshTimer.Number()), 30000);
  EXPECT_EQ(h_.platform.Status().Symbol, "battery.100");
  PresentResult(h_.app, h_.app.MainItem(), old_result);
  EXPECT_NE(h_.platform.Status().Title, "Load: old script");
}

TEST_F(RefreshCycleTest, SwitchTargetsWrapAroundTheList) {
  struct Case {
    int64_t target;
    int64_t active;
  };
  // Targets wrap in a list of three: 3 becomes 0, 7 becomes 1 and -1 becomes 2. The negative one
  // needs care because % in C++ would leave it at -1.
  for (Case c : {Case{3, 0}, Case{-1, 2}, Case{7, 1}, Case{2, 2}}) {
    SwitchScript(h_.app, c.target);
    EXPECT_EQ(h_.app.state.ActiveIndex, c.active) << c.target;
    // Lets each switch's run end, so the next switch does not meet one in progress.
    DrainRunsOfStartUp();
  }
  RunNextScript(h_.app);  // from index 2
  EXPECT_EQ(h_.app.state.ActiveIndex, 0);
  DrainRunsOfStartUp();
}

TEST_F(RefreshCycleTest, TheWheelAndPreviousStepThroughTheListBothWaysAndWrap) {
  struct Case {
    Event event;
    int64_t active;  // from the one before; three scripts, the first active
  };
  // The event's Id carries the wheel step and its sign carries the direction.
  auto scroll = [](int64_t steps) {
    Event event = Event::Custom(EventKind::kStatusItemScroll);
    event.Id = steps;
    return event;
  };
  // Starting at 0, no step stays at 0, one back wraps to 2, Previous goes to 1, one forward to 2,
  // and Next wraps to 0. Each expected value depends on the case before it, so the order matters.
  const Case cases[] = {
      {scroll(0), 0},  // no direction
      {scroll(-1), 2}, {Event::MenuCommand(kMenuRunPrevious), 1},
      {scroll(1), 2},  {Event::MenuCommand(kMenuRunNext), 0},
  };
  ASSERT_EQ(h_.app.state.ScriptList.size(), 3u);
  ASSERT_EQ(h_.app.state.ActiveIndex, 0);
  int step = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(DispatchEvent(h_.app, c.event));
    EXPECT_EQ(h_.app.state.ActiveIndex, c.active) << "step " << step++;
    DrainRunsOfStartUp();
  }
}

TEST_F(RefreshCycleTest, PausedItemShowsThePauseSymbolAndSaysSoWhileTheTitleStays) {
  h_.platform.SetKnownSymbols({"cpu", std::string(kPausedSymbol)});
  PresentResult(h_.app, h_.app.MainItem(), CurrentResult("42%"));
  // Remembered as shown now, so the end of the test can check that resuming brings back the very
  // same symbol.
  const std::string symbol = h_.platform.Status().Symbol;
  const std::string tool_tip = h_.platform.Status().ToolTip;
  ASSERT_NE(symbol, kPausedSymbol);
  ASSERT_EQ(tool_tip.find("paused"), std::string::npos) << tool_tip;

  TogglePause(h_.app);
  EXPECT_EQ(h_.platform.Status().Symbol, kPausedSymbol);
  EXPECT_EQ(h_.platform.Status().ToolTip,
            h_.app.state.ScriptList[0].Name + "\nAuto-refresh paused");
  EXPECT_EQ(h_.platform.Status().Title, "Load: 42%");
  // A result while paused ("Refresh Script Now") and a settings change keep the pause shown.
  PresentResult(h_.app, h_.app.MainItem(), CurrentResult("43%"));
  EXPECT_EQ(h_.platform.Status().Symbol, kPausedSymbol);
  EXPECT_EQ(h_.platform.Status().Title, "Load: 43%");
  // Applies the settings with nothing changed, which must not put the script's own symbol back
  // while paused.
  ApplyStateChange(h_.app, StateChange{});
  EXPECT_EQ(h_.platform.Status().Symbol, kPausedSymbol);
  DrainRunsOfStartUp();

  TogglePause(h_.app);
  EXPECT_EQ(h_.platform.Status().Symbol, symbol);
  EXPECT_EQ(h_.platform.Status().ToolTip.find("paused"), std::string::npos);
}

TEST_F(RefreshCycleTest, AFailedRunAsksForAttentionOnlyWhenTheUserWantsIt) {
  EXPECT_FALSE(h_.app.state.AttentionOnFailure);  // off unless chosen
  struct Case {
    bool wanted;
    int64_t error;
    int64_t timed_out;
    bool attention;
  };
  // Attention needs both the user's wish and the error flag. A time-out counts because it comes
  // with that flag.
  const Case cases[] = {
      {false, 1, 0, false}, {false, 1, 1, false}, {true, 1, 0, true},
      {true, 0, 0, false},  {true, 1, 1, true},   {false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SetAttentionOnFailure(h_.app, c.wanted);
    auto result = CurrentResult("x");
    result->ErrorFlag = c.error;
    result->TimedOut = c.timed_out;
    result->ExitCode = c.error ? 2 : 0;
    PresentResult(h_.app, h_.app.MainItem(), result);
    EXPECT_EQ(h_.platform.Status().Attention, c.attention)
        << c.wanted << " " << c.error << " " << c.timed_out;
  }
  // Turning it on with a failure already shown shows it at once; the choice is kept.
  auto failed = CurrentResult("x");
  failed->ErrorFlag = 1;
  PresentResult(h_.app, h_.app.MainItem(), failed);
  // The last case left the option off, so this failure is shown without attention at first.
  EXPECT_FALSE(h_.platform.Status().Attention);
  SetAttentionOnFailure(h_.app, true);
  // No new result is presented here: the failure already on show must be judged again under the
  // new setting.
  ApplyStateChange(h_.app, StateChange{});
  EXPECT_TRUE(h_.platform.Status().Attention);
  DrainRunsOfStartUp();
  EXPECT_EQ(h_.platform.ReadDefault("AttentionOnFailedRun"), 1);
  // Cleared by hand so that the value read back can only have come from the stored default.
  h_.app.state.AttentionOnFailure = false;
  ReadAttentionOnFailure(h_.app);
  EXPECT_TRUE(h_.app.state.AttentionOnFailure);
}

TEST_F(RefreshCycleTest, MiddleClickChoosesRefreshAndOnlyTheScriptsAreSymbols) {
  BuildItemMenu(h_.app, h_.app.MainItem());
  int middle = 0;
  // A std::function held by name lets the lambda call itself for nested submenus.
  std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      middle += item.MiddleClick ? 1 : 0;
      const bool script = item.Id >= kMenuFirstScript && item.Id < kMenuFirstScript + 16;
      // An entry has a symbol name exactly when it is one of the script entries and also has an
      // image.
      EXPECT_EQ(!item.SymbolName.empty(), script && item.Image) << item.Text;
      walk(item.Submenu);
    }
  };
  walk(h_.platform.Menu()->Items);
  // Counted over all submenus, so a second entry marked for the middle button would fail here.
  EXPECT_EQ(middle, 1);
  EXPECT_TRUE(h_.platform.FindMenuItem(kMenuRefreshNow)->MiddleClick);
}

TEST_F(RefreshCycleTest, AcceptedResultStampsTheHeaderLine) {
  BuildItemMenu(h_.app, h_.app.MainItem());
  // A newly built menu starts with dashes. Accepting a result rewrites the line in that same menu,
  // with no second build.
  ASSERT_EQ(h_.platform.FindMenuItem(kMenuUpdatedLine)->Text, "Updated: --:--:--");
  PresentResult(h_.app, h_.app.MainItem(), CurrentResult("x"));
  EXPECT_TRUE(std::regex_match(h_.platform.FindMenuItem(kMenuUpdatedLine)->Text,
                               std::regex(R"(Updated: ([01]\d|2[0-3]):[0-5]\d:[0-5]\d)")))
      << h_.platform.FindMenuItem(kMenuUpdatedLine)->Text;
}

TEST_F(RefreshCycleTest, PausedTicksStartNoRunWhileRefreshNowStillDoes) {
  BuildItemMenu(h_.app, h_.app.MainItem());
  TogglePause(h_.app);
  EXPECT_EQ(h_.app.state.Paused, 1);
  EXPECT_EQ(h_.platform.FindMenuItem(kMenuPauseResume)->Text, "Resume Auto-Refresh");
  int64_t generation = Generation();
  RefreshTick(h_.app, h_.app.MainItem());
  EXPECT_EQ(Generation(), generation);
  // The timer stays armed during a pause; its ticks arrive and are ignored.
  EXPECT_TRUE(h_.platform.HasTimer(h_.app.MainItem().RefreshTimer.Number()));
  StartRun(h_.app, h_.app.MainItem());  // "Refresh Script Now"
  EXPECT_EQ(Generation(), generation + 1);
  DrainRunsOfStartUp();
  TogglePause(h_.app);
  EXPECT_EQ(h_.app.state.Paused, 0);
  EXPECT_EQ(h_.platform.FindMenuItem(kMenuPauseResume)->Text, "Pause Auto-Refresh");
}

TEST_F(RefreshCycleTest, CopyBeforeAnyResultDoesNothingAndAfterOneCopiesTheOutput) {
  // Clears what the run at start-up left behind, to get the state before any result.
  h_.app.MainItem().Shown.LastOutput.clear();
  h_.app.MainItem().Shown.LastTitle.clear();
  CopyLastOutput(h_.app, h_.app.MainItem());
  EXPECT_EQ(h_.platform.BeepCount(), 0);
  EXPECT_EQ(h_.platform.Clipboard(), "");

  PresentResult(h_.app, h_.app.MainItem(), CurrentResult("42%"));
  CopyLastOutput(h_.app, h_.app.MainItem());
  EXPECT_EQ(h_.platform.Clipboard(), "42%");  // without the prefix
  // The beep confirms a copy, so the earlier call with nothing to copy had to stay silent.
  EXPECT_EQ(h_.platform.BeepCount(), 1);
}

TEST_F(RefreshCycleTest, TimerPeriodIsAtLeastOneSecondAndAtMostWhatTheTimerHolds) {
  struct Case {
    int64_t interval;
    int64_t period_ms;
  };
  // Seconds become milliseconds with a floor of 1000. 2147484 s would be 2,147,484,000 ms, just
  // above INT32_MAX (2,147,483,647), so it is capped. INT64_MAX would overflow if multiplied by
  // 1000, so the limit has to apply before the multiplication.
  for (Case c : {Case{0, 1000}, Case{1, 1000}, Case{2, 2000}, Case{86400, 86400000},
                 Case{INT64_MAX, INT32_MAX}, Case{2147484, INT32_MAX}}) {
    ArmRefreshTimer(h_.app, h_.app.MainItem(), c.interval);
    EXPECT_EQ(h_.platform.TimerPeriod(h_.app.MainItem().RefreshTimer.Number()), c.period_ms)
        << c.interval;
  }
}

TEST_F(RefreshCycleTest, ResultIsPresentedWithTheScriptAsEditedSince) {
  // Made before the edit. Prefix and length are taken when the result is presented: "CPU 1.00 2.00
  // 3.00" with limit 8 keeps 5 units, "CPU 1", and adds the dots.
  auto result = CurrentResult("1.00 2.00 3.00");
  {
    std::lock_guard lock(h_.app.state.StateLock);
    h_.app.state.ScriptList[0].Prefix = "CPU ";
    h_.app.state.ScriptList[0].MaxLen = 8;
  }
  PresentResult(h_.app, h_.app.MainItem(), result);
  EXPECT_EQ(h_.platform.Status().Title, "CPU 1...");
}

// A first script whose run lasts until the test opens its gate, every script refreshed every
// ten minutes: a title that changes within the test came from a run started for it, never
// from a tick.
using exec_test::RunKind;

// The run rules hold for both kinds of run: a worker thread's (the desktop) and the main
// loop's (the bar modes).
class ChangeDuringARunTest : public ::testing::Test {
 public:
  void SetUp() override {
    gate_ = h_.dir / "gate";
    started_ = h_.dir / "started";
    WriteSettings(h_.dir / "home/.config/Tiloma/settings.scrp", "echo old");
    // Must be set before StartUp, which starts the first run.
    h_.app.RunsOnLoop = Kind() == RunKind::kLoop;
    StartUp(h_.app);
    // The shell creates the file empty before echo writes to it. More than one byte means that at
    // least a digit and the line end are there, so the script has started and its pid can be read.
    ASSERT_TRUE(Pump([&] { return testing::ReadFile(started_).size() > 1; }));
  }
  void TearDown() override {
    // A test that shuts the app down itself sets the flag, so it is not done twice.
    if (!shut_down_)
      ShutDown(h_.app);
  }
  virtual RunKind Kind() const = 0;

  // Script A writes its shell's pid (its run's group) and waits for the gate, then runs
  // `a_command`; script B answers at once.
  void WriteSettings(const std::string& path, const std::string& a_command) {
    std::string text =
        testing::SettingsText({{"slow", "A:",
                                "echo $$ > '" + started_ + "'; while [ ! -e '" + gate_ +
                                    "' ]; do sleep 0.01; done; " + a_command},
                               {"quick", "B:", "echo new"}});
    // Both replacements depend on the exact text SettingsText writes. The time-out of 120 s is
    // longer than the 60 s Pump allows, so a run waiting at the gate is not ended by its time-out
    // during one wait.
    Replace(text, "IntervalSec = 3600", "IntervalSec = 600");
    Replace(text, "TimeoutSec = 5", "TimeoutSec = 120");
    testing::WriteFile(path, text);
  }
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on from the start of the inserted text, so `to` must not contain `from`, or
    // the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
      text.replace(at, from.size(), to);
  }
  // The scripts only test whether the file exists, so it can be empty. It stays there, so later
  // runs of script A pass the gate at once.
  void OpenGate() { testing::WriteFile(gate_, ""); }
  bool Pump(const std::function<bool()>& done) {
    return testing::PumpUntil(h_.app, h_.platform, done, 60s);
  }
  bool WaitForTitle(const std::string& title) {
    return Pump([&] { return h_.platform.Status().Title == title; });
  }
  // Handles what comes while no worker runs and nothing is queued any more.
  void Settle() {
    Pump([&] {
      std::lock_guard lock(h_.app.state.StateLock);
      // Both parts are needed: a finished worker may still have its result in the queue, and
      // handling that result may start another run.
      return !h_.app.MainItem().Run.WorkerRunning && h_.platform.QueuedEventCount() == 0;
    });
  }
  int64_t Generation() {
    std::lock_guard lock(h_.app.state.StateLock);
    return h_.app.MainItem().Run.Generation;
  }
  // Searches the whole history for an exact title, so one that was shown only for a moment is
  // found too.
  bool Shown(const std::string& title) {
    const auto& history = h_.platform.Status().TitleHistory;
    return std::find(history.begin(), history.end(), title) != history.end();
  }

  HeadlessApp h_;
  std::string gate_;
  std::string started_;
  bool shut_down_ = false;
};

// One way in which the active command can change while the first run waits at its gate.
struct ScriptChange {
  const char* name;
  std::function<void(ChangeDuringARunTest&)> change;
  std::string title;  // what the active script shows once it ran
};

// Names the case in test listings.
void PrintTo(const ScriptChange& c, std::ostream* out) {
  *out << c.name;
}

// Each change is tested with each kind of run, so the parameter is a pair of the two.
class ScriptChangeDuringARunTest
    : public ChangeDuringARunTest,
      public ::testing::WithParamInterface<std::tuple<ScriptChange, RunKind>> {
 public:
  RunKind Kind() const override { return std::get<1>(GetParam()); }
  const ScriptChange& Change() const { return std::get<0>(GetParam()); }
};

TEST_P(ScriptChangeDuringARunTest, TheOldResultIsDroppedAndTheActiveScriptRunsAtOnce) {
  // Taken while the first run waits, so that run is already counted in it.
  int64_t generation = Generation();
  Change().change(*this);
  EXPECT_EQ(Generation(), generation) << "a run started while one was in progress";
  OpenGate();
  EXPECT_TRUE(WaitForTitle(Change().title)) << h_.platform.Status().Title;
  EXPECT_FALSE(Shown("A:old"));
  // Waits for quiet before counting, so a surplus run that started late would still be seen.
  Settle();
  EXPECT_EQ(Generation(), generation + 1);  // the old run, then exactly one more
  EXPECT_EQ(h_.platform.Status().Title, Change().title);
}

const ScriptChange kScriptChanges[] = {
    {"Switch", [](ChangeDuringARunTest& t) { SwitchScript(t.h_.app, 1); }, "B:new"},
    {"NextScript", [](ChangeDuringARunTest& t) { RunNextScript(t.h_.app); }, "B:new"},
    {"ReloadChangingTheActiveCommand",
     [](ChangeDuringARunTest& t) {
       std::string path = t.h_.app.state.SettingsPath;
       // The new command still has the gate loop in front, so "A:changed" can appear only after
       // the gate opens.
       t.WriteSettings(path, "echo changed");
       ASSERT_TRUE(ReloadSettingsFile(t.h_.app, path, std::nullopt));
     },
     "A:changed"},
    {"ImportReplacingTheActiveScript",
     [](ChangeDuringARunTest& t) {
       std::string path = t.h_.dir / "home/Documents/other.scrp";
       t.WriteSettings(path, "echo imported");
       // Both answers are queued before the import begins, because it asks for the file and for
       // consent while it runs.
       t.h_.platform.QueueFileAnswer(path);
       t.h_.platform.QueueAlertAnswer(0);  // yes, replace the scripts
       ImportSettings(t.h_.app);
     },
     "A:imported"},
    {"EditOfTheActiveCommand",
     [](ChangeDuringARunTest& t) {
       {
         // Changes the script in memory only; ApplyStateChange then has to notice that the running
         // command is no longer the current one.
         std::lock_guard lock(t.h_.app.state.StateLock);
         t.h_.app.state.ScriptList[0].Command = "echo edited";
       }
       ApplyStateChange(t.h_.app, StateChange{});
     },
     "A:edited"},
};

// Joins both parts, as in "SwitchThread" and "SwitchLoop", since test names in a suite must differ
// and be made of letters, digits or underscores.
std::string ChangeName(const ::testing::TestParamInfo<std::tuple<ScriptChange, RunKind>>& change) {
  return std::string(std::get<0>(change.param).name) +
         (std::get<1>(change.param) == RunKind::kThread ? "Thread" : "Loop");
}

INSTANTIATE_TEST_SUITE_P(Changes, ScriptChangeDuringARunTest,
                         ::testing::Combine(::testing::ValuesIn(kScriptChanges),
                                            ::testing::Values(RunKind::kThread, RunKind::kLoop)),
                         ChangeName);

class RunDuringARunTest : public ChangeDuringARunTest,
                          public ::testing::WithParamInterface<RunKind> {
 public:
  RunKind Kind() const override { return GetParam(); }
};

TEST_P(RunDuringARunTest, ARefreshDuringTheRunIsDroppedAndItsResultShown) {
  int64_t generation = Generation();
  // Asks in both ways, directly and by a tick, while the run waits at the gate.
  StartRun(h_.app, h_.app.MainItem());
  RefreshTick(h_.app, h_.app.MainItem());
  EXPECT_EQ(Generation(), generation);
  OpenGate();
  EXPECT_TRUE(WaitForTitle("A:old"));
  Settle();
  EXPECT_EQ(Generation(), generation);  // not queued: no run follows
  // Only the first run's result was presented.
  EXPECT_EQ(h_.app.PresentedCount, 1);
}

TEST_P(RunDuringARunTest, AnEditThatOnlyChangesHowItIsShownKeepsTheResult) {
  int64_t generation = Generation();
  {
    std::lock_guard lock(h_.app.state.StateLock);
    // None of these fields changes the command that is running, so the result stays valid and
    // appears with the new prefix, "Slow: old". The generation shows that no second run was
    // started for the edit.
    ScriptEntry& slow = h_.app.state.ScriptList[0];
    slow.Prefix = "Slow: ";
    slow.Name = "renamed";
    slow.IntervalSec = 900;
    slow.SymbolName = "clock";
  }
  OpenGate();
  EXPECT_TRUE(WaitForTitle("Slow: old"));
  Settle();
  EXPECT_EQ(Generation(), generation);
}

TEST_P(RunDuringARunTest, ShutdownDuringTheRunStopsItsTreeAndShowsNothing) {
  // The first script wrote its shell's pid here, which is also the id of its process group; stoi
  // stops at the line end.
  const pid_t group = std::stoi(testing::ReadFile(started_));
  shut_down_ = true;
  ShutDown(h_.app);
  // The gate is never opened, so the shell would go on looping; its end must come from the
  // shutdown. Processes may take a moment to disappear, so this polls.
  EXPECT_TRUE(testing::Eventually([&] { return exec_test::LiveMembersOfGroup(group).empty(); }));
  {
    std::lock_guard lock(h_.app.state.StateLock);
    EXPECT_FALSE(h_.app.MainItem().Run.WorkerRunning);
  }
  // No result may be left in the queue, or it could still be presented after the shutdown.
  EXPECT_FALSE(h_.platform.FetchEvent());
  EXPECT_EQ(h_.app.PresentedCount, 0);
  EXPECT_TRUE(h_.app.LoopRuns.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RunDuringARunTest,
                         ::testing::Values(RunKind::kThread, RunKind::kLoop),
                         exec_test::RunKindName);

}  // namespace
}  // namespace tiloma
