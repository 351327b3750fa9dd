/*
 * Tests sleep detection with clocks moved by hand, so hours of sleep pass in no time. A sleep
 * shows as boot time gaining on monotonic time. The detector is tried alone first, then inside a
 * SleepWatch that checks the clocks at each wake of a headless app's loop, where PresentedCount
 * tells whether a script ran. The last tests cover the signal for changes of the system clock.
 */
#include "watch/sleep_watch.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>

#include "app/shutdown.h"
#include "app/startup.h"
#include "menubar/status_menu.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;
using testing::PumpFor;
using testing::PumpUntil;

constexpr int64_t kSecondNs = 1'000'000'000;

// Clocks a test moves by hand: sleeping moves the boot-time clock alone.
struct FakeClocks {
  // The clocks start 10 s apart, so a gap that was there from the beginning must not count as a
  // sleep.
  std::atomic<int64_t> boot{100 * kSecondNs};
  std::atomic<int64_t> monotonic{90 * kSecondNs};
  // The returned source points back at this object, which must therefore outlive whatever holds
  // the source.
  ClockSource Source() {
    return [this] { return ClockReading{boot.load(), monotonic.load()}; };
  }
  void Run(int64_t ns) {
    boot += ns;
    monotonic += ns;
  }
  void Sleep(int64_t ns) { boot += ns; }
};

TEST(ClockJumpDetector, ReportsEachSleepOnceAndIgnoresRunningTimeAndDrift) {
  FakeClocks clocks;
  ClockJumpDetector detector(clocks.Source());
  // Both clocks gain an hour and the gap stays at 10 s.
  clocks.Run(3600 * kSecondNs);
  EXPECT_FALSE(detector.SleptSinceLastCheck());
  clocks.Sleep(kSecondNs);  // drift or a short stall: not a sleep
  EXPECT_FALSE(detector.SleptSinceLastCheck());
  clocks.Sleep(30 * kSecondNs);
  EXPECT_TRUE(detector.SleptSinceLastCheck());
  // The check before this one used up the 30 s jump, so the same sleep is not reported again.
  EXPECT_FALSE(detector.SleptSinceLastCheck());
  clocks.Run(kSecondNs);
  clocks.Sleep(8 * 3600 * kSecondNs);
  EXPECT_TRUE(detector.SleptSinceLastCheck());
}

class SleepWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(testing::SettingsPathIn(h_.dir),
                       testing::SettingsText({{"one", "A:", "echo 1"}}));
    // The false turns off watching for system clock changes, leaving the fake clocks as the
    // watch's only source.
    watch_ =
        std::make_unique<SleepWatch>(h_.platform, SleepWatch::Options{clocks_.Source(), false});
    h_.app.OnLoopWake = [this] { watch_->CheckClocks(); };
    StartUp(h_.app);
    ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount == 1; }));
  }
  void TearDown() override {
    // The hook calls through watch_, so it has to be cleared before the watch is destroyed.
    h_.app.OnLoopWake = nullptr;
    watch_.reset();
    ShutDown(h_.app);
  }
  // Any event wakes the loop; menu command 2 does nothing by itself.
  void WakeTheLoop() { h_.platform.PostEvent(Event::MenuCommand(2)); }

  HeadlessApp h_;
  FakeClocks clocks_;
  std::unique_ptr<SleepWatch> watch_;
};

TEST_F(SleepWatchTest, WakeFromSleepRunsTheScriptOnceAtOnce) {
  clocks_.Sleep(600 * kSecondNs);
  WakeTheLoop();
  EXPECT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount == 2; }));
  // Further wakes without a new sleep must leave the count at 2.
  WakeTheLoop();
  WakeTheLoop();
  PumpFor(h_.app, h_.platform, 200ms);
  EXPECT_EQ(h_.app.PresentedCount, 2);
}

TEST_F(SleepWatchTest, LoopWakesWithoutASleepRunNothing) {
  for (int i = 0; i < 5; ++i) {
    clocks_.Run(10 * kSecondNs);
    WakeTheLoop();
  }
  PumpFor(h_.app, h_.platform, 200ms);
  EXPECT_EQ(h_.app.PresentedCount, 1);
}

TEST_F(SleepWatchTest, WakeWhilePausedRunsNothingAsATickWouldNot) {
  h_.platform.PostEvent(Event::MenuCommand(kMenuPauseResume));
  // Lets the pause take effect before the sleep is there to be noticed.
  PumpFor(h_.app, h_.platform, 50ms);
  clocks_.Sleep(600 * kSecondNs);
  WakeTheLoop();
  PumpFor(h_.app, h_.platform, 200ms);
  EXPECT_EQ(h_.app.PresentedCount, 1);
}

// The kernel's report cannot be provoked without setting the system clock; what can go wrong
// here is a timer that is readable at once, which would wake the loop for nothing, forever.
TEST(ClockChangeSignal, IsArmedAndQuietWhileTheClockRunsOn) {
  HeadlessApp h;
  int changes = 0;
  ClockChangeSignal signal(h.platform, [&] { ++changes; });
  ASSERT_TRUE(signal.Listening());
  pollfd fd{signal.Fd(), POLLIN, 0};
  // With a timeout of 0 poll returns at once, and 0 means the timer is not readable. It is asked
  // again after pumping.
  EXPECT_EQ(poll(&fd, 1, 0), 0);
  PumpFor(h.app, h.platform, 100ms);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(poll(&fd, 1, 0), 0);
}

TEST(SleepWatch, WatchesClockChangesUnlessToldNotTo) {
  HeadlessApp h;
  FakeClocks clocks;
  // Each watch is a temporary that is gone at the end of its statement, so the two never exist
  // together.
  EXPECT_TRUE(SleepWatch(h.platform, {clocks.Source(), true}).WatchingClockChanges());
  EXPECT_FALSE(SleepWatch(h.platform, {clocks.Source(), false}).WatchingClockChanges());
}

}  // namespace
}  // namespace tiloma
