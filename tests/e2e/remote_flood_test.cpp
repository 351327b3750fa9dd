#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "base/unique_fd.h"
#include "support/instance_e2e.h"
#include "support/socket_peer.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::Finished;
using testing::InstanceSession;
using testing::RunTiloma;
using testing::WaitForTitleStarting;

// Each run counts itself, so every title is a new run's.
std::string CountingCommand(const InstanceSession& session) {
  std::string counter = session.dir / "runs";
  return "n=$(cat '" + counter + "' 2>/dev/null || echo 0); n=$((n + 1)); echo $n > '" + counter +
         "'; echo run $n";
}

// Room for `count` descriptors of this test process beyond what it has, when the hard limit
// allows; restored when it goes.
class DescriptorRoom {
 public:
  explicit DescriptorRoom(rlim_t count) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit raised = saved_;
    raised.rlim_cur = std::min(saved_.rlim_max, std::max(saved_.rlim_cur, count + 200));
    setrlimit(RLIMIT_NOFILE, &raised);
    enough_ = raised.rlim_cur >= count + 200;
  }
  ~DescriptorRoom() { setrlimit(RLIMIT_NOFILE, &saved_); }
  bool Enough() const { return enough_; }

 private:
  rlimit saved_{};
  bool enough_ = false;
};

struct FloodCase {
  const char* what;
  int silent;
  int descriptor_limit;  // of the instance; 0: as inherited
};

TEST(RemoteFlood, SilentConnectionsNeitherKeepOutAnHonestRefreshNorStarveTheRuns) {
  const FloodCase cases[] = {
      {"a thousand silent peers", 1000, 0},
      {"more silent peers than the instance has descriptors", 200, 32},
  };
  for (const FloodCase& c : cases) {
    SCOPED_TRACE(c.what);
    DescriptorRoom room(static_cast<rlim_t>(c.silent));
    if (!room.Enough())
      GTEST_SKIP() << "the hard descriptor limit is below " << c.silent + 200;
    InstanceSession session;
    session.WriteScripts({{"counted", "A:", CountingCommand(session)}});
    std::vector<std::string> args = {TILOMA_BINARY, "--terminal"};
    if (c.descriptor_limit > 0) {
      args = {"/bin/sh", "-c",
              "ulimit -n " + std::to_string(c.descriptor_limit) + " && exec \"$0\" --terminal",
              TILOMA_BINARY};
    }
    ChildProgram instance(args, session.Environment());
    ASSERT_TRUE(WaitForTitleStarting(instance, "A:run 1"));
    // A bar module listens on a socket of its own (the shell's exec keeps the process id);
    // `--refresh` reaches every instance.
    std::string socket_path =
        session.Instances() + "/module-" + std::to_string(instance.Pid()) + ".sock";
    std::vector<UniqueFd> silent;
    for (int i = 0; i < c.silent; ++i) {
      silent.push_back(testing::ConnectToSocket(socket_path));
      ASSERT_TRUE(silent.back().Valid()) << i;
    }
    Finished refresh = RunTiloma(session, {"--refresh"});
    EXPECT_EQ(refresh.Status, 0) << refresh.Errors;
    // The run it asked for starts and ends as any other: the silent peers took none of the
    // descriptors it needs.
    EXPECT_TRUE(WaitForTitleStarting(instance, "A:run 2"));
    EXPECT_EQ(RunTiloma(session, {"--quit"}).Status, 0);
    EXPECT_EQ(instance.ExitCode(20s), 0);
  }
}

}  // namespace
}  // namespace tiloma
