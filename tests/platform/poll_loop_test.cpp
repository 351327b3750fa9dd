#include "platform/poll_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "support/headless_app.h"

namespace tiloma {
namespace {

using ::tiloma::testing::Eventually;
using ::tiloma::testing::ReadProcFile;
using ::tiloma::testing::TempDir;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Pipe MakePipe() {
  int ends[2] = {-1, -1};
  EXPECT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Wait() on this thread, with a second thread that ends it should it outlast a generous
// deadline (through a watched pipe, not a post: the wake itself may be what fails), so a wait
// that would never end fails the test instead of hanging it. none when it had to be ended.
std::optional<Event> WaitOrGiveUp(PollLoop& loop) {
  Pipe alarm = MakePipe();
  bool gave_up = false;
  const int64_t watch = loop.Watch(alarm.read.Get(), [&] {
    gave_up = true;
    loop.Post(Event::MenuCommand(0));
  });
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done_changed.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
      EXPECT_EQ(write(alarm.write.Get(), "x", 1), 1);
    }
  });
  Event event = loop.Wait();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  done_changed.notify_all();
  watchdog.join();
  loop.Unwatch(watch);
  if (gave_up)
    return std::nullopt;
  return event;
}

struct ReadinessCase {
  const char* name;
  // Makes the descriptor to watch, in the state the case is about; `keep` holds what must stay
  // open meanwhile.
  std::function<UniqueFd(const TempDir&, Pipe& keep)> make;
  bool readable_served;
  bool hang_up_served;
};

TEST(PollLoop, WatchesAreServedByTheReadinessOfTheirDescriptorAsPollReportsIt) {
  const ReadinessCase cases[] = {
      {"an empty pipe",
       [](const TempDir&, Pipe& keep) {
         keep = MakePipe();
         return std::move(keep.read);
       },
       false, false},
      {"a pipe holding data",
       [](const TempDir&, Pipe& keep) {
         keep = MakePipe();
         EXPECT_EQ(write(keep.write.Get(), "x", 1), 1);
         return std::move(keep.read);
       },
       true, false},
      {"a pipe whose writer has gone",
       [](const TempDir&, Pipe& keep) {
         keep = MakePipe();
         keep.write.Reset();
         return std::move(keep.read);
       },
       true, true},
      // Neither can be in an epoll set; poll() calls them readable and never hung up.
      {"a regular file",
       [](const TempDir& dir, Pipe&) {
         std::ofstream(dir / "file") << "text";
         return UniqueFd(open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
       },
       true, false},
      {"/dev/null",
       [](const TempDir&, Pipe&) { return UniqueFd(open("/dev/null", O_RDONLY | O_CLOEXEC)); },
       true, false},
  };
  for (const ReadinessCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Pipe keep;
    UniqueFd fd = c.make(dir, keep);
    ASSERT_TRUE(fd.Valid());
    PollLoop loop;
    int readable = 0;
    int hung_up = 0;
    // Both on the one descriptor: each is served by its own events only.
    const int64_t readable_watch = loop.Watch(fd.Get(), [&] { ++readable; });
    const int64_t hang_up_watch = loop.WatchHangUp(fd.Get(), [&] { ++hung_up; });
    // The state is settled before the look: a wait of 0 sees it.
    EXPECT_EQ(loop.ServeWatches(0), c.readable_served || c.hang_up_served);
    EXPECT_EQ(readable, c.readable_served ? 1 : 0);
    EXPECT_EQ(hung_up, c.hang_up_served ? 1 : 0);
    // Without its readable watch the descriptor still reports what the other one waits for.
    loop.Unwatch(readable_watch);
    EXPECT_EQ(loop.ServeWatches(0), c.hang_up_served);
    EXPECT_EQ(hung_up, c.hang_up_served ? 2 : 0);
    loop.Unwatch(hang_up_watch);
    EXPECT_FALSE(loop.ServeWatches(0));
    EXPECT_EQ(readable, c.readable_served ? 1 : 0);
  }
}

TEST(PollLoop, AWatchRemovedByAnotherWatchsCallbackIsNotServed) {
  PollLoop loop;
  Pipe first = MakePipe();
  Pipe second = MakePipe();
  ASSERT_EQ(write(first.write.Get(), "x", 1), 1);
  ASSERT_EQ(write(second.write.Get(), "x", 1), 1);
  int second_served = 0;
  int64_t second_watch = 0;
  loop.Watch(first.read.Get(), [&] { loop.Unwatch(second_watch); });
  second_watch = loop.Watch(second.read.Get(), [&] { ++second_served; });
  EXPECT_TRUE(loop.ServeWatches(0));
  EXPECT_EQ(second_served, 0);
  // Watched again, the descriptor is served again.
  loop.Watch(second.read.Get(), [&] { ++second_served; });
  loop.ServeWatches(0);
  EXPECT_EQ(second_served, 1);
}

TEST(PollLoop, PostsFromAnotherThreadWakeAWaitAndItsOwnPostsNeedNoWake) {
  PollLoop loop;
  loop.Post(Event::MenuCommand(1));
  std::optional<Event> own = WaitOrGiveUp(loop);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->Id, 1);
  // Posted once this thread sleeps in its wait, so only the wake can end it.
  const pid_t waiter = static_cast<pid_t>(syscall(SYS_gettid));
  std::thread poster([&] {
    const std::string stat = "/proc/self/task/" + std::to_string(waiter) + "/stat";
    Eventually([&] {
      const std::string text = ReadProcFile(stat);
      const size_t close = text.rfind(')');
      return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
    });
    loop.Post(Event::MenuCommand(2));
  });
  const std::optional<Event> event = WaitOrGiveUp(loop);
  poster.join();
  ASSERT_TRUE(event) << "the post did not end the wait";
  EXPECT_EQ(event->Id, 2);
}

TEST(PollLoop, ATimerThatFallsDueSoonerThanTheArmedOneEndsTheWait) {
  PollLoop loop;
  loop.StartTimer(3'600'000);
  loop.ServeWatches(1);  // the wait is armed for an hour from now
  const int soon = loop.StartTimer(1);
  for (int tick = 0; tick < 3; ++tick) {  // and again each time it has fired
    const std::optional<Event> event = WaitOrGiveUp(loop);
    ASSERT_TRUE(event) << "no tick ended the wait, tick " << tick;
    EXPECT_EQ(event->Kind, EventKind::kTimerTick) << tick;
    EXPECT_EQ(event->Timer, soon) << tick;
  }
}

// Timers armed a moment apart (one start arms every item's) share their wake-ups, and the one
// that ticked early keeps its grid instead of ticking again at its own due time.
TEST(PollLoop, TimersDueWithinAMomentOfEachOtherTickInOneWakeUp) {
  PollLoop loop;
  constexpr int64_t kPeriodMs = 400;  // may tick 20 ms early
  const auto before = std::chrono::steady_clock::now();
  const int first = loop.StartTimer(kPeriodMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(8));
  const int second = loop.StartTimer(kPeriodMs);
  if (std::chrono::steady_clock::now() - before > std::chrono::milliseconds(15))
    GTEST_SKIP() << "the machine stalled between the two starts";
  for (int round = 0; round < 2; ++round) {
    const std::optional<Event> event = WaitOrGiveUp(loop);
    ASSERT_TRUE(event) << "no tick ended the wait, round " << round;
    EXPECT_EQ(event->Timer, first) << round;
    // Queued by the same wake-up, not one that comes 8 ms later.
    ASSERT_EQ(loop.QueuedEventCount(), 1u) << round;
    const std::optional<Event> next = loop.Fetch();
    ASSERT_TRUE(next) << round;
    EXPECT_EQ(next->Timer, second) << round;
    EXPECT_FALSE(loop.Fetch()) << "the early timer ticked again at its own due time, round "
                               << round;
  }
}

// A post that may wait ends a wait by itself within its bound, and again after the loop has
// settled the first; one that a waking post follows is taken with it, in order.
TEST(PollLoop, PostsThatMayWaitEndAWaitOnTheirOwnAndGoWithAWakingPost) {
  PollLoop loop;
  const pid_t waiter = static_cast<pid_t>(syscall(SYS_gettid));
  const auto when_asleep = [waiter] {
    const std::string stat = "/proc/self/task/" + std::to_string(waiter) + "/stat";
    Eventually([&] {
      const std::string text = ReadProcFile(stat);
      const size_t close = text.rfind(')');
      return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
    });
  };
  for (int round = 0; round < 2; ++round) {
    std::thread poster([&] {
      when_asleep();
      loop.PostSoon(Event::MenuCommand(10 + round));
    });
    const std::optional<Event> event = WaitOrGiveUp(loop);
    poster.join();
    ASSERT_TRUE(event) << "a post that may wait never ended the wait, round " << round;
    EXPECT_EQ(event->Id, 10 + round);
  }
  std::thread poster([&] {
    when_asleep();
    loop.PostSoon(Event::MenuCommand(1));
    loop.PostSoon(Event::MenuCommand(2));
    loop.Post(Event::MenuCommand(3));
  });
  std::vector<int64_t> ids;
  while (ids.size() < 3) {
    const std::optional<Event> event = WaitOrGiveUp(loop);
    ASSERT_TRUE(event);
    ids.push_back(event->Id);
  }
  poster.join();
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace tiloma
