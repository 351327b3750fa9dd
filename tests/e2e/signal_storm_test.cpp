#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::InstanceSession;
using testing::WaitForTitleStarting;

// Exited, and not reaped yet: its pid cannot be taken by another process while we signal it.
bool HasExited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// The sockets in the instances' folder.
std::vector<std::string> SocketsIn(const std::string& folder) {
  std::vector<std::string> sockets;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.is_socket())
      sockets.push_back(entry.path().filename());
  }
  return sockets;
}

// An instance with a private home and runtime folder, past its first title, so its socket is
// bound and its handlers are installed: a bar module, or with `tray` the tray instance (which
// without a desktop session runs in the terminal, on the tray's socket).
struct StormTarget {
  explicit StormTarget(const std::string& command = "echo up", bool tray = false)
      : tray_(tray),
        child(tray ? std::vector<std::string>{TILOMA_BINARY}
                   : std::vector<std::string>{TILOMA_BINARY, "--terminal"},
              Prepared(session, command)) {}
  std::string SocketPath() const {
    if (tray_)
      return session.SocketPath();
    return session.Instances() + "/module-" + std::to_string(child.Pid()) + ".sock";
  }
  // The first title is there and the socket it listens on.
  bool Ready() {
    return WaitForTitleStarting(child, "A:") && std::filesystem::exists(SocketPath());
  }
  static std::vector<std::string> Prepared(const InstanceSession& session,
                                           const std::string& command) {
    session.WriteScripts({{"one", "A:", command}});
    return session.Environment();
  }
  bool tray_;
  InstanceSession session;
  ChildProgram child;
};

// Sends TERM, INT and HUP in turn until at least `at_least` have gone and the process has
// ended, then reaps it: the wait status.
std::optional<int> StormUntilExit(ChildProgram& child, int at_least) {
  const int kinds[] = {SIGTERM, SIGINT, SIGHUP};
  std::atomic<bool> exited = false;
  std::atomic<int> sent = 0;
  std::thread storm([&] {
    for (int i = 0; sent < at_least || !exited; ++i) {
      kill(child.Pid(), kinds[i % 3]);
      ++sent;
    }
  });
  auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!HasExited(child.Pid()) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(1ms);
  exited = true;
  storm.join();
  EXPECT_GE(sent, at_least);
  return child.Wait(10s);
}

void ExpectCleanExit(const std::optional<int>& status, const StormTarget& target,
                     const std::string& what) {
  ASSERT_TRUE(status.has_value()) << what << ": still running";
  EXPECT_TRUE(WIFEXITED(*status)) << what << ": ended by signal "
                                  << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  if (WIFEXITED(*status)) {
    EXPECT_EQ(WEXITSTATUS(*status), 0) << what;
  }
  EXPECT_FALSE(std::filesystem::exists(target.SocketPath())) << what << ": socket left behind";
  EXPECT_TRUE(SocketsIn(target.session.Instances()).empty()) << what;
}

TEST(SignalStorm, AStormThatGoesOnPastTheExitEndsWithStatusZeroAndNoSocket) {
  struct Case {
    const char* what;
    std::string command;
    bool tray;
    bool run_in_progress;
  };
  const Case cases[] = {
      {"a bar module, idle", "echo up", false, false},
      {"a bar module while a run is in progress", "echo up; sleep 0.3", false, true},
      {"the tray without a desktop", "echo up", true, false},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 3; ++round) {
      StormTarget target(c.command, c.tray);
      ASSERT_TRUE(target.Ready()) << c.what;
      if (c.run_in_progress)
        target.child.Write("6\n");  // refresh now: a run starts
      ExpectCleanExit(StormUntilExit(target.child, 5000), target, c.what);
    }
  }
}

TEST(SignalStorm, ASecondSignalDuringTheExitDoesNotEndItBySignal) {
  // The pause before the second signal moves it through the shutdown and the clean-up after.
  for (auto pause : {0ms, 1ms, 5ms, 10ms, 20ms, 40ms, 80ms}) {
    for (int second : {SIGINT, SIGTERM, SIGHUP}) {
      StormTarget target;
      ASSERT_TRUE(target.Ready());
      target.child.Signal(SIGTERM);
      std::this_thread::sleep_for(pause);
      if (!HasExited(target.child.Pid()))
        target.child.Signal(second);
      ExpectCleanExit(
          target.child.Wait(20s), target,
          "signal " + std::to_string(second) + " after " + std::to_string(pause.count()) + " ms");
    }
  }
}

}  // namespace
}  // namespace tiloma
