// The running instance against hostile peers: how long an honest remote command takes with
// silent connections open on the instance socket, and how long the exit takes under a storm
// of termination signals. Whole processes: the real binary, started with a home and runtime
// folder of its own.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/unique_fd.h"
#include "instance/instance_socket.h"
#include "support/instance_e2e.h"
#include "support/socket_peer.h"

namespace tiloma {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ChildProgram;
using testing::InstanceSession;

void RaiseDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// One bar module, past its first title.
struct RunningInstance {
  RunningInstance() : child(Start(session)) {
    testing::WaitForTitleStarting(child, "A:");
    UserFolders folders;
    folders.Runtime = session.Runtime();
    endpoint = ModuleEndpointFor(folders, child.Pid());
  }
  static ChildProgram Start(const InstanceSession& session) {
    session.WriteScripts({{"quick", "A:", "echo up"}});
    return ChildProgram({TILOMA_BINARY, "--terminal"}, session.Environment());
  }
  InstanceSession session;
  ChildProgram child;
  InstanceEndpoint endpoint;
};

// `count` connections that never send a word.
std::vector<UniqueFd> OpenSilentPeers(const RunningInstance& instance, int64_t count) {
  std::vector<UniqueFd> silent;
  for (int64_t i = 0; i < count; ++i)
    silent.push_back(testing::ConnectToSocket(instance.endpoint.SocketPath));
  return silent;
}

// Arg 0: silent connections opened before each request. Timed: the request alone, from the
// connect to the answer, as `tiloma --refresh` does it.
void BM_HonestRequestAmidSilentPeers(benchmark::State& state) {
  RaiseDescriptorLimit();
  RunningInstance instance;
  for (auto _ : state) {
    std::vector<UniqueFd> silent = OpenSilentPeers(instance, state.range(0));
    auto start = Clock::now();
    SendResult result = SendToInstance(instance.endpoint, {RemoteCommand::kRefresh, 0}, 5000);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (result.Outcome != SendOutcome::kAccepted)
      state.SkipWithError("the honest request was not answered");
  }
}
BENCHMARK(BM_HonestRequestAmidSilentPeers)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same, timing a whole `tiloma --refresh` process: start, request, answer, exit.
void BM_RefreshProcessAmidSilentPeers(benchmark::State& state) {
  RaiseDescriptorLimit();
  RunningInstance instance;
  for (auto _ : state) {
    std::vector<UniqueFd> silent = OpenSilentPeers(instance, state.range(0));
    auto start = Clock::now();
    testing::Finished refresh = testing::RunTiloma(instance.session, {"--refresh"});
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (refresh.Status != 0)
      state.SkipWithError("tiloma --refresh failed");
  }
}
BENCHMARK(BM_RefreshProcessAmidSilentPeers)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

bool HasExited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Arg 0: 1 for one SIGTERM, 0 for a storm of TERM, INT and HUP that goes on past the exit.
// Timed: from the first signal to the exit.
void BM_ExitAfterTerminationSignals(benchmark::State& state) {
  bool storm = state.range(0) == 0;
  for (auto _ : state) {
    RunningInstance instance;
    pid_t pid = instance.child.Pid();
    std::atomic<bool> exited = false;
    auto start = Clock::now();
    std::thread sender([&] {
      const int kinds[] = {SIGTERM, SIGINT, SIGHUP};
      kill(pid, SIGTERM);
      for (int i = 0; storm && !exited; ++i)
        kill(pid, kinds[i % 3]);
    });
    while (!HasExited(pid))
      std::this_thread::yield();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    exited = true;
    sender.join();
    auto status = instance.child.Wait(std::chrono::seconds(10));
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
      state.SkipWithError("did not exit with status 0");
  }
}
BENCHMARK(BM_ExitAfterTerminationSignals)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tiloma

BENCHMARK_MAIN();
