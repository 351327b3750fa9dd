#include "platform/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "support/headless_app.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;

class TerminationSignalsTest : public ::testing::Test {
 protected:
  // Events the loop yields, serving the watches for up to `span` while none is queued.
  std::vector<Event> EventsWithin(std::chrono::milliseconds span) {
    std::vector<Event> events;
    auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      if (auto event = platform_.FetchEvent())
        events.push_back(std::move(*event));
      else
        platform_.ServeWatches(5);
    }
    return events;
  }
  static bool IsQuit(const Event& event) {
    return event.Kind == EventKind::kMenuCommand && event.Id == kPlatformQuitCommand;
  }

  testing::TempDir dir_;
  HeadlessPlatform platform_{testing::OptionsIn(dir_, {"en_US.UTF-8"})};
};

TEST_F(TerminationSignalsTest, EachSignalBecomesTheQuitCommand) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    TerminationSignals signals(platform_);
    ASSERT_TRUE(signals.Installed());
    raise(signal_number);
    std::vector<Event> events = EventsWithin(100ms);
    ASSERT_EQ(events.size(), 1u) << signal_number;
    EXPECT_TRUE(IsQuit(events[0])) << signal_number;
  }
}

TEST_F(TerminationSignalsTest, AStormThatDoesNotStopIsOneQuitAndTheQueueRunsDry) {
  TerminationSignals signals(platform_);
  std::atomic<bool> stop = false;
  std::atomic<int> sent = 0;
  std::thread storm([&] {
    const int kinds[] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; !stop; ++i) {
      kill(getpid(), kinds[i % 3]);
      ++sent;
    }
  });
  while (sent < 1000)
    std::this_thread::yield();
  // The storm goes on while the loop serves and fetches, as the shutdown's drain does: one
  // quit comes, and then the queue is found empty although the pipe keeps filling.
  std::vector<Event> events = EventsWithin(200ms);
  bool dry = false;
  for (int i = 0; i < 1000 && !dry; ++i)
    dry = !platform_.FetchEvent().has_value();
  stop = true;
  storm.join();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(IsQuit(events[0]));
  EXPECT_TRUE(dry);
}

TEST_F(TerminationSignalsTest, ASignalDuringTheExitNeitherKillsNorQueues) {
  // The exit after a quit from the menu: the owner went without any signal, and then the
  // process is still cleaning up when signals come.
  { TerminationSignals signals(platform_); }
  raise(SIGINT);
  raise(SIGTERM);
  raise(SIGHUP);
  EXPECT_TRUE(EventsWithin(50ms).empty());
  // The exit after a signal: later ones are ignored.
  {
    TerminationSignals signals(platform_);
    raise(SIGTERM);
    ASSERT_EQ(EventsWithin(50ms).size(), 1u);
  }
  raise(SIGINT);
  EXPECT_TRUE(EventsWithin(50ms).empty());
  // A later owner in the same process starts clean: what the others left is not a request.
  TerminationSignals again(platform_);
  EXPECT_TRUE(EventsWithin(50ms).empty());
  raise(SIGHUP);
  EXPECT_EQ(EventsWithin(100ms).size(), 1u);
}

}  // namespace
}  // namespace tiloma
