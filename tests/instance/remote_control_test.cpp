#include "instance/remote_control.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <future>
#include <vector>

#include "app/apply_state_change.h"
#include "app/refresh_cycle.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "instance/instance_socket.h"
#include "support/integration_pump.h"
#include "support/socket_peer.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;
using testing::PumpUntil;

// What a raw peer gets back for `payload`: the answer line, or empty when the instance closed
// the connection unanswered.
std::string RawExchange(const std::string& socket_path, const std::string& payload) {
  UniqueFd fd = testing::ConnectToSocket(socket_path);
  if (!fd.Valid())
    return "connect failed";
  if (!payload.empty() && send(fd.Get(), payload.data(), payload.size(), MSG_NOSIGNAL) < 0)
    return {};
  if (!payload.empty())
    shutdown(fd.Get(), SHUT_WR);
  std::string answer;
  char buffer[256];
  pollfd in{fd.Get(), POLLIN, 0};
  while (poll(&in, 1, 10000) > 0) {
    ssize_t n = read(fd.Get(), buffer, sizeof(buffer));
    if (n <= 0)
      break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  return answer;
}

class RemoteControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(
        testing::SettingsPathIn(h_.dir),
        testing::SettingsText(
            {{"one", "A:", "echo 1"}, {"two", "B:", "echo 2"}, {"three", "C:", "echo 3"}}));
    StartUp(h_.app);
    ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount == 1; }));
    std::filesystem::create_directory(h_.dir / "run");
    chmod((h_.dir / "run").c_str(), 0700);
    UserFolders folders = h_.platform.Folders();
    folders.Runtime = h_.dir / "run";
    endpoint_ = InstanceEndpointFor(folders);
    claim_ = ClaimInstance(endpoint_);
    ASSERT_EQ(claim_.Outcome, ClaimOutcome::kClaimed) << claim_.Error;
    remote_ = std::make_unique<RemoteControl>(h_.platform, h_.app.state, std::move(claim_.Listener),
                                              request_timeout_ms_);
  }
  void TearDown() override {
    remote_.reset();
    ShutDown(h_.app);
  }

  // The loop serves the socket: a client runs on a thread of its own while the test serves
  // the watches, leaving the queued events for the test to look at.
  template <class Client>
  auto Served(Client client) {
    auto answer = std::async(std::launch::async, client);
    while (answer.wait_for(0ms) != std::future_status::ready)
      h_.platform.ServeWatches(10);
    return answer.get();
  }
  SendResult SendFor(RemoteRequest request) {
    return Served([&] { return SendToInstance(endpoint_, request, 10000); });
  }
  SendOutcome Send(RemoteRequest request) { return SendFor(request).Outcome; }
  std::string Raw(const std::string& payload) {
    return Served([&] { return RawExchange(endpoint_.SocketPath, payload); });
  }
  bool Pump(const std::function<bool()>& done) { return PumpUntil(h_.app, h_.platform, done); }
  int64_t Active() {
    std::lock_guard lock(h_.app.state.StateLock);
    return h_.app.state.ActiveIndex;
  }
  int64_t Paused() {
    std::lock_guard lock(h_.app.state.StateLock);
    return h_.app.state.Paused;
  }

  int request_timeout_ms_ = RemoteControl::kRequestTimeoutMs;
  HeadlessApp h_;
  InstanceEndpoint endpoint_;
  InstanceClaim claim_;
  std::unique_ptr<RemoteControl> remote_;
};

TEST_F(RemoteControlTest, EachRequestDoesWhatItsMenuItemDoes) {
  ASSERT_EQ(Send({RemoteCommand::kRefresh, 0}), SendOutcome::kAccepted);
  EXPECT_TRUE(Pump([&] { return h_.app.PresentedCount == 2; }));
  EXPECT_EQ(h_.platform.Status().Title.rfind("A:", 0), 0u);

  ASSERT_EQ(Send({RemoteCommand::kNext, 0}), SendOutcome::kAccepted);
  EXPECT_TRUE(Pump([&] { return Active() == 1 && h_.app.PresentedCount == 3; }));
  EXPECT_EQ(h_.platform.Status().Title.rfind("B:", 0), 0u);

  ASSERT_EQ(Send({RemoteCommand::kSwitch, 3}), SendOutcome::kAccepted);
  EXPECT_TRUE(Pump([&] { return Active() == 2 && h_.app.PresentedCount == 4; }));
  EXPECT_EQ(h_.platform.Status().Title.rfind("C:", 0), 0u);

  ASSERT_EQ(Send({RemoteCommand::kPause, 0}), SendOutcome::kAccepted);
  EXPECT_TRUE(Pump([&] { return Paused() == 1; }));
  // Pause names a state, unlike the menu item's toggle: asking twice keeps it paused.
  ASSERT_EQ(Send({RemoteCommand::kPause, 0}), SendOutcome::kAccepted);
  ASSERT_TRUE(Pump([&] { return h_.platform.QueuedEventCount() == 0; }));
  EXPECT_EQ(Paused(), 1);
  ASSERT_EQ(Send({RemoteCommand::kResume, 0}), SendOutcome::kAccepted);
  EXPECT_TRUE(Pump([&] { return Paused() == 0; }));

  ASSERT_EQ(Send({RemoteCommand::kSettings, 0}), SendOutcome::kAccepted);
  ASSERT_EQ(Send({RemoteCommand::kQuit, 0}), SendOutcome::kAccepted);
  EXPECT_FALSE(Pump([] { return false; }));  // the quit command ends the loop
  EXPECT_TRUE(h_.app.state.QuitRequested);
}

// "two" has an item of its own beside the main item (showing "one"); "three" has none.
TEST_F(RemoteControlTest, ARefreshOfOneScriptRunsTheItemsShowingItAndOnlyThose) {
  remote_->TellWhatIsShown([&](int64_t index) { return ItemsShowing(h_.app, index) > 0; });
  {
    std::lock_guard lock(h_.app.state.StateLock);
    h_.app.state.ScriptList[1].PanelItem = 1;
  }
  StateChange change;
  change.Restart = false;
  ApplyStateChange(h_.app, change);
  ASSERT_EQ(h_.app.Items.size(), 2u);
  TrayItem& own = *h_.app.Items[1];
  ASSERT_TRUE(Pump([&] { return h_.app.PresentedCount == 2; }));
  auto generations = [&] {
    std::lock_guard lock(h_.app.state.StateLock);
    return std::make_pair(h_.app.MainItem().Run.Generation, own.Run.Generation);
  };
  auto idle = [&] {
    std::lock_guard lock(h_.app.state.StateLock);
    return !h_.app.MainItem().Run.WorkerRunning && !own.Run.WorkerRunning;
  };
  const auto before = generations();

  // By name and by position: the own item alone.
  for (const char* script : {"two", "2"}) {
    RemoteRequest request{RemoteCommand::kRefresh, 0};
    request.Script = script;
    ASSERT_EQ(Send(request), SendOutcome::kAccepted) << script;
    ASSERT_TRUE(Pump([&] { return h_.platform.QueuedEventCount() == 0 && idle(); }));
  }
  EXPECT_EQ(generations().first, before.first);
  EXPECT_EQ(generations().second, before.second + 2);

  // The active one: the main item.
  RemoteRequest one{RemoteCommand::kRefresh, 0};
  one.Script = "one";
  ASSERT_EQ(Send(one), SendOutcome::kAccepted);
  ASSERT_TRUE(Pump([&] { return generations().first == before.first + 1 && idle(); }));
  EXPECT_EQ(generations().second, before.second + 2);

  // Declined, each with its reason: shown by no item, no such number, no such name.
  const std::pair<const char*, const char*> declined[] = {
      {"three", "script \"three\" is shown by no item here"},
      {"4", "there is no script 4 (there are 3)"},
      {"four", "there is no script \"four\""},
  };
  for (const auto& [script, why] : declined) {
    RemoteRequest request{RemoteCommand::kRefresh, 0};
    request.Script = script;
    SendResult result = SendFor(request);
    EXPECT_EQ(result.Outcome, SendOutcome::kRejected) << script;
    EXPECT_EQ(result.Message, why) << script;
  }

  // Without a script: every item.
  ASSERT_TRUE(Pump(idle));
  const auto now = generations();
  ASSERT_EQ(Send({RemoteCommand::kRefresh, 0}), SendOutcome::kAccepted);
  EXPECT_TRUE(Pump(
      [&] { return generations() == std::make_pair(now.first + 1, now.second + 1) && idle(); }));
}

TEST_F(RemoteControlTest, SwitchToAScriptThatIsNotThereIsRefusedWithTheCount) {
  SendResult result = SendFor({RemoteCommand::kSwitch, 4});
  EXPECT_EQ(result.Outcome, SendOutcome::kRejected);
  EXPECT_EQ(result.Message, "there is no script 4 (there are 3)");
  EXPECT_EQ(h_.platform.QueuedEventCount(), 0u);
}

TEST_F(RemoteControlTest, ABurstQueuesAtMostOneEventOfEachKind) {
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(Send({RemoteCommand::kRefresh, 0}), SendOutcome::kAccepted);
  EXPECT_EQ(h_.platform.QueuedEventCount(), 1u);
  for (int i = 0; i < 50; ++i) {
    Send({RemoteCommand::kNext, 0});
    Send({RemoteCommand::kPause, 0});
    Send({RemoteCommand::kResume, 0});
    Send({RemoteCommand::kSwitch, 1 + i % 3});
    Send({RemoteCommand::kSettings, 0});
  }
  EXPECT_EQ(h_.platform.QueuedEventCount(), 5u);  // pause and resume share one kind
  int64_t generation = h_.app.MainItem().Run.Generation;
  // The latest wish of each kind wins: resumed, and script 1 + 49 % 3 = 2 (index 1).
  ASSERT_TRUE(Pump([&] {
    std::lock_guard lock(h_.app.state.StateLock);
    return h_.platform.QueuedEventCount() == 0 && !h_.app.MainItem().Run.WorkerRunning;
  }));
  EXPECT_EQ(Paused(), 0);
  EXPECT_EQ(Active(), 1);
  EXPECT_LE(h_.app.MainItem().Run.Generation - generation, 3);
  // Handled requests clear their mark: the next one is queued again.
  ASSERT_EQ(Send({RemoteCommand::kRefresh, 0}), SendOutcome::kAccepted);
  EXPECT_EQ(h_.platform.QueuedEventCount(), 1u);
}

TEST_F(RemoteControlTest, MalformedOversizedAndUnfinishedRequestsAreIgnored) {
  const std::string cases[] = {
      "REFRESH\n",
      "refresh \n",
      "switch 0\n",
      "switch 2 3\n",
      std::string("quit\0\n", 6),
      std::string(200, 'a'),
      std::string(100, ' ') + "refresh\n",
      "refresh",  // no line feed before the end
  };
  for (const std::string& payload : cases) {
    EXPECT_EQ(Raw(payload), "") << payload;
  }
  EXPECT_EQ(h_.platform.QueuedEventCount(), 0u);
  EXPECT_EQ(Raw("next\n"), "ok\n");
  EXPECT_EQ(h_.platform.QueuedEventCount(), 1u);
}

TEST_F(RemoteControlTest, ASilentPeerIsDroppedAfterTheTimeoutAndOthersAreServedThen) {
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Raw(""), "");
  EXPECT_GE(std::chrono::steady_clock::now() - started,
            std::chrono::milliseconds(RemoteControl::kRequestTimeoutMs));
  EXPECT_EQ(Send({RemoteCommand::kRefresh, 0}), SendOutcome::kAccepted);
}

// True once the instance has closed its end of `fd`.
bool ClosedByInstance(int fd) {
  pollfd in{fd, POLLIN, 0};
  char byte;
  return poll(&in, 1, 0) == 1 && read(fd, &byte, 1) == 0;
}

TEST_F(RemoteControlTest, AThousandSilentConnectionsDoNotKeepAnHonestRequestWaiting) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < 1200) {
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1200);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  }
  std::vector<UniqueFd> silent = Served([&] {
    std::vector<UniqueFd> peers;
    for (int i = 0; i < 1000; ++i)
      peers.push_back(testing::ConnectToSocket(endpoint_.SocketPath));
    return peers;
  });
  for (const UniqueFd& peer : silent)
    ASSERT_TRUE(peer.Valid());
  EXPECT_LE(remote_->OpenConnections(), RemoteControl::kMaxOpenConnections);
  EXPECT_EQ(Send({RemoteCommand::kRefresh, 0}), SendOutcome::kAccepted);
  EXPECT_EQ(h_.platform.QueuedEventCount(), 1u);
  // The silent ones are all let go: the oldest to make room, the rest at their deadline.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  size_t closed = 0;
  while (closed < silent.size() && std::chrono::steady_clock::now() < deadline) {
    h_.platform.ServeWatches(10);
    closed = 0;
    for (const UniqueFd& peer : silent)
      closed += ClosedByInstance(peer.Get()) ? 1 : 0;
  }
  EXPECT_EQ(closed, silent.size());
  EXPECT_EQ(remote_->OpenConnections(), 0u);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Lowers the descriptor limit for one test and fills what is left of it. Under UBSan, make one
// request before filling: its vptr check opens a pipe whenever its cache misses, and with no
// descriptor left it reports an error that is not there.
class DescriptorsRunOut {
 public:
  DescriptorsRunOut() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
    setrlimit(RLIMIT_NOFILE, &low);
  }
  ~DescriptorsRunOut() {
    fillers_.clear();
    setrlimit(RLIMIT_NOFILE, &saved_);
  }
  // Takes every free descriptor but `keep`.
  void Fill(size_t keep) {
    for (;;) {
      UniqueFd fd(dup(STDERR_FILENO));
      if (!fd.Valid())
        break;
      fillers_.push_back(std::move(fd));
    }
    for (size_t i = 0; i < keep && !fillers_.empty(); ++i)
      fillers_.pop_back();
  }

 private:
  rlimit saved_{};
  std::vector<UniqueFd> fillers_;
};

// Silent peers are never dropped for their deadline here: what lets a request in is the rule
// under test alone.
class PatientRemoteControlTest : public RemoteControlTest {
 protected:
  PatientRemoteControlTest() { request_timeout_ms_ = 600'000; }
};

TEST_F(PatientRemoteControlTest, WhenDescriptorsRunOutTheOldestSilentConnectionMakesRoom) {
  DescriptorsRunOut limit;
  std::vector<UniqueFd> silent = Served([&] {
    std::vector<UniqueFd> peers;
    for (int i = 0; i < 10; ++i)
      peers.push_back(testing::ConnectToSocket(endpoint_.SocketPath));
    return peers;
  });
  while (remote_->OpenConnections() < silent.size())
    h_.platform.ServeWatches(10);
  ASSERT_EQ(Send({RemoteCommand::kRefresh, 0}), SendOutcome::kAccepted);  // see DescriptorsRunOut
  limit.Fill(1);  // the honest peer's own socket; the instance has none left for it
  EXPECT_EQ(Send({RemoteCommand::kRefresh, 0}), SendOutcome::kAccepted);
  EXPECT_TRUE(ClosedByInstance(silent.front().Get()));
  EXPECT_FALSE(ClosedByInstance(silent.back().Get()));
  EXPECT_EQ(remote_->OpenConnections(), silent.size() - 1);
}

TEST_F(PatientRemoteControlTest, BeyondTheBoundTheOldestSilentConnectionGoesFirst) {
  size_t bound = remote_->MaxOpenConnections();
  std::vector<UniqueFd> silent = Served([&] {
    std::vector<UniqueFd> peers;
    for (size_t i = 0; i < bound + 3; ++i)
      peers.push_back(testing::ConnectToSocket(endpoint_.SocketPath));
    return peers;
  });
  while (!ClosedByInstance(silent[2].Get()))
    h_.platform.ServeWatches(10);
  EXPECT_EQ(remote_->OpenConnections(), bound);
  for (size_t i = 0; i < silent.size(); ++i)
    EXPECT_EQ(ClosedByInstance(silent[i].Get()), i < 3) << i;
  // The oldest has sent its request, not read yet when a newcomer pushes it out (the loop
  // serves the listener first): the last look answers it instead of dropping it.
  ASSERT_EQ(send(silent[3].Get(), "refresh\n", 8, MSG_NOSIGNAL), 8);
  UniqueFd newcomer = testing::ConnectToSocket(endpoint_.SocketPath);
  ASSERT_TRUE(newcomer.Valid());
  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (answer.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    h_.platform.ServeWatches(10);
    char buffer[16];
    ssize_t n = recv(silent[3].Get(), buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n > 0)
      answer.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(answer, "ok\n");
  EXPECT_EQ(h_.platform.QueuedEventCount(), 1u);
  EXPECT_EQ(remote_->OpenConnections(), bound);
  EXPECT_FALSE(ClosedByInstance(silent[4].Get()));
}

TEST_F(PatientRemoteControlTest, WhenDescriptorsRunOutWithNoConnectionToDropASpareTakesTheRequest) {
  DescriptorsRunOut limit;
  ASSERT_EQ(Send({RemoteCommand::kRefresh, 0}), SendOutcome::kAccepted);  // see DescriptorsRunOut
  limit.Fill(1);
  EXPECT_EQ(Send({RemoteCommand::kRefresh, 0}), SendOutcome::kAccepted);
  // The spare came back when that connection closed: the next request is served the same way.
  EXPECT_EQ(Send({RemoteCommand::kNext, 0}), SendOutcome::kAccepted);
  EXPECT_EQ(h_.platform.QueuedEventCount(), 2u);
}

TEST(InstanceClaim, OneInstanceHoldsTheLockAndAStaleSocketIsReplaced) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "run");
  chmod((dir / "run").c_str(), 0700);
  UserFolders folders;
  folders.Runtime = dir / "run";
  InstanceEndpoint endpoint = InstanceEndpointFor(folders);
  EXPECT_EQ(endpoint.SocketPath, dir / "run/tiloma/tray.sock");
  {
    InstanceClaim first = ClaimInstance(endpoint);
    ASSERT_EQ(first.Outcome, ClaimOutcome::kClaimed) << first.Error;
    struct stat info;
    ASSERT_EQ(lstat(endpoint.SocketPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ClaimInstance(endpoint).Outcome, ClaimOutcome::kOtherInstance);
  }
  // The first one went without removing its socket, as after a crash.
  InstanceClaim next = ClaimInstance(endpoint);
  EXPECT_EQ(next.Outcome, ClaimOutcome::kClaimed) << next.Error;
}

TEST(InstanceClaim, FallsBackToTheSettingsFolderWithoutARuntimeFolder) {
  testing::TempDir dir;
  UserFolders folders;
  folders.Config = dir / "config";
  InstanceEndpoint endpoint = InstanceEndpointFor(folders);
  EXPECT_EQ(endpoint.SocketPath, dir / "config/Tiloma/run/tray.sock");
  InstanceClaim claim = ClaimInstance(endpoint);
  EXPECT_EQ(claim.Outcome, ClaimOutcome::kClaimed) << claim.Error;
}

TEST(InstanceClaim, FoldersAndSocketsThatOthersCouldReachAreRefused) {
  testing::TempDir dir;
  std::string folder = dir / "run";
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), 0777);
  ASSERT_TRUE(CheckSocketFolder(folder).has_value());
  EXPECT_NE(CheckSocketFolder(folder)->find("writable by others (mode 0777)"), std::string::npos);
  chmod(folder.c_str(), 0700);
  EXPECT_FALSE(CheckSocketFolder(folder).has_value());

  std::string plain = folder + "/plain";
  testing::WriteFile(plain, "x");
  EXPECT_NE(CheckSocketFile(plain).value_or("").find("is not a socket"), std::string::npos);

  UserFolders folders;
  folders.Runtime = folder;
  InstanceEndpoint endpoint = InstanceEndpointFor(folders);
  InstanceClaim claim = ClaimInstance(endpoint);
  ASSERT_EQ(claim.Outcome, ClaimOutcome::kClaimed);
  EXPECT_FALSE(CheckSocketFile(endpoint.SocketPath).has_value());
  chmod(endpoint.SocketPath.c_str(), 0666);
  EXPECT_NE(CheckSocketFile(endpoint.SocketPath).value_or("").find("has mode 0666, not 0600"),
            std::string::npos);
  EXPECT_EQ(SendToInstance(endpoint, {RemoteCommand::kRefresh, 0}, 1000).Outcome,
            SendOutcome::kRefused);
  if (geteuid() == 0) {
    chmod(endpoint.SocketPath.c_str(), 0600);
    ASSERT_EQ(chown(endpoint.SocketPath.c_str(), 65534, 65534), 0);
    EXPECT_NE(CheckSocketFile(endpoint.SocketPath).value_or("").find("belongs to another user"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tiloma
