/*
 * Sends hand-made events to the app on a headless platform and checks what DispatchEvent returns:
 * true to go on, false once quitting was asked for. The run generation is compared before and
 * after, to show that an ignored event started no run. The start-up and shut-down tests look at
 * what StartUp creates and ShutDown takes down again: the timer, the status item and the hidden
 * window, with the event queue left empty.
 */
#include "app/event_loop.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/shutdown.h"
#include "app/startup.h"
#include "exec/run_records.h"
#include "settingswindow/settings_window.h"
#include "support/headless_app.h"

namespace tiloma {
namespace {

using testing::HeadlessApp;

TEST(EventLoop, IgnoredMenuCommandsChangeNothingAndKeepTheLoopGoing) {
  HeadlessApp h;
  StartUp(h.app);
  const int64_t ignored[] = {1, 2, 16, 101, 999, -1, -2, -3};
  for (int64_t id : ignored) {
    int64_t generation = h.app.MainItem().Run.Generation;
    EXPECT_TRUE(DispatchEvent(h.app, Event::MenuCommand(id))) << id;
    EXPECT_EQ(h.app.MainItem().Run.Generation, generation) << id;
    EXPECT_FALSE(h.app.state.QuitRequested) << id;
  }
  EXPECT_TRUE(h.platform.AlertsShown().empty());
  EXPECT_EQ(h.platform.BeepCount(), 0);
  EXPECT_TRUE(h.platform.OpenedUris().empty());
  ShutDown(h.app);
}

TEST(EventLoop, QuitAndThePlatformQuitEndTheLoop) {
  // The braces around 15 give both elements the same type, which the loop's deduced list needs. A
  // new app for each id keeps the first quit from passing for the second.
  for (int64_t id : {int64_t{15}, kPlatformQuitCommand}) {
    HeadlessApp h;
    StartUp(h.app);
    EXPECT_FALSE(DispatchEvent(h.app, Event::MenuCommand(id))) << id;
    EXPECT_TRUE(h.app.state.QuitRequested) << id;
    ShutDown(h.app);
  }
}

TEST(EventLoop, TicksOfOtherTimersAndCloseRequestsOfOtherWindowsAreIgnored) {
  HeadlessApp h;
  StartUp(h.app);
  int64_t generation = h.app.MainItem().Run.Generation;
  EXPECT_TRUE(DispatchEvent(h.app, Event::Tick(h.app.MainItem().RefreshTimer.Number() + 100)));
  EXPECT_TRUE(DispatchEvent(h.app, Event::Tick(0)));
  EXPECT_TRUE(DispatchEvent(h.app, Event::Close(kHiddenMainWindow)));
  EXPECT_TRUE(DispatchEvent(h.app, Event::Control(41)));
  // A result event that carries no result has to be passed over as well.
  EXPECT_TRUE(DispatchEvent(h.app, Event::Custom(EventKind::kRunResult)));
  EXPECT_TRUE(DispatchEvent(h.app, Event::Custom(static_cast<EventKind>(12345))));
  EXPECT_EQ(h.app.MainItem().Run.Generation, generation);
  EXPECT_TRUE(h.platform.WindowExists(kHiddenMainWindow));
  ShutDown(h.app);
}

TEST(StartUp, ShowsStartingAndArmsTheTimerWithTheActiveInterval) {
  HeadlessApp h;
  StartUp(h.app);
  ASSERT_FALSE(h.platform.Status().TitleHistory.empty());
  EXPECT_EQ(h.platform.Status().TitleHistory.front(), "Starting...");
  EXPECT_TRUE(h.platform.HasTimer(h.app.MainItem().RefreshTimer.Number()));
  // The period is in milliseconds: 10000 for an interval of 10 s.
  EXPECT_EQ(h.platform.TimerPeriod(h.app.MainItem().RefreshTimer.Number()), 10000);
  EXPECT_FALSE(h.platform.IsWindowVisible(kHiddenMainWindow));
  EXPECT_EQ(h.app.state.ScriptList.size(), 3u);
  EXPECT_EQ(h.app.state.SettingsPath, h.platform.Folders().Config + "/Tiloma/settings.scrp");
  ShutDown(h.app);
}

TEST(ShutDown, IdleShutdownDoesNotWaitForAWorker) {
  HeadlessApp h;
  StartUp(h.app);
  while (true) {  // let the first run finish so no worker is alive
    // The events are taken out without being dispatched, so this result is thrown away; its
    // arrival is what matters.
    Event event = h.platform.WaitEvent();
    if (event.Kind == EventKind::kRunResult)
      break;
  }
  auto start = std::chrono::steady_clock::now();
  ShutDown(h.app);
  // The worker wait alone would take 3 s; an idle shutdown is the 30 ms drain pause.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_TRUE(h.app.state.ShuttingDown);
  EXPECT_FALSE(h.platform.Status().Exists);
  EXPECT_FALSE(h.platform.WindowExists(kHiddenMainWindow));
  EXPECT_FALSE(h.platform.HasTimer(h.app.MainItem().RefreshTimer.Number()));
  EXPECT_EQ(h.platform.QueuedEventCount(), 0u);
}

TEST(ShutDown, QueuedResultIsDrainedAndNeverShown) {
  HeadlessApp h;
  StartUp(h.app);
  auto result = std::make_shared<RunResult>();
  {
    std::lock_guard lock(h.app.state.StateLock);
    // With the current generation the result cannot be passed over merely for being out of date.
    result->Generation = h.app.MainItem().Run.Generation;
  }
  result->Output = "never";
  // Quit goes first, so the result is still queued when the loop ends. The test does not call
  // ShutDown itself: RunEventLoop has to leave the queue empty.
  h.platform.PostEvent(Event::MenuCommand(15));
  h.platform.PostEvent(Event::Custom(EventKind::kRunResult, result));
  RunEventLoop(h.app);
  for (const std::string& title : h.platform.Status().TitleHistory)
    EXPECT_NE(title, "never");
  EXPECT_EQ(h.platform.QueuedEventCount(), 0u);
}

}  // namespace
}  // namespace tiloma
