/*
 * Runs the client end of an attach link against a small scripted server on a real Unix socket.
 * FakeTray serves on its own thread: it reads the request line, sends a fixed reply and closes, at
 * once or when told to. The test thread attaches, then drives the link through the platform's
 * ServeWatches, and the hooks record results and the end of the link in an Outcome. Since Attach
 * waits for an answer on the calling thread, the server has to run beside it.
 */
#include "instance/attach_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/headless_app.h"
#include "support/headless_platform.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;

const AttachedResult kResult{"N:1", 0, 0, 0, 3, false, {}};

// A stand-in for the tray on a socket of the test's own, with the checks a real one passes
// (a private folder, mode 0600): it takes one connection, keeps the request line and plays
// `reply`, then hangs up or, with `keep_open`, waits for the test to end it.
class FakeTray {
 public:
  FakeTray(const testing::TempDir& dir, std::string reply, bool keep_open)
      : reply_(std::move(reply)), keep_open_(keep_open) {
    std::filesystem::create_directories(dir / "run/tiloma");
    // The modes are set explicitly because create_directories leaves them to the process's umask.
    chmod((dir / "run").c_str(), 0700);
    chmod((dir / "run/tiloma").c_str(), 0700);
    UserFolders folders;
    folders.Runtime = dir / "run";
    endpoint_ = InstanceEndpointFor(folders);
    listener_.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the array, so the path always
    // ends in a NUL.
    std::strncpy(address.sun_path, endpoint_.SocketPath.c_str(), sizeof(address.sun_path) - 1);
    bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    chmod(endpoint_.SocketPath.c_str(), 0600);
    listen(listener_.Get(), 4);
    // The thread starts last, when the socket is already listening and the members that Serve uses
    // are set up.
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeTray() {
    // The flag ends the keep-open loop but does not wake accept4. A test whose client never
    // connects must make a connection itself, or this join waits forever.
    done_ = true;
    thread_.join();
  }
  const InstanceEndpoint& Endpoint() const { return endpoint_; }
  // The bytes the module sent, once the tray has hung up or the test asks.
  std::string Request() {
    thread_.join();
    // The destructor joins again, and joining a thread that was already joined throws, so an empty
    // one takes its place. With keep_open set, call HangUp first unless the client closes the
    // link.
    thread_ = std::thread([] {});
    return request_;
  }
  void HangUp() { done_ = true; }

 private:
  void Serve() {
    UniqueFd peer(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.Valid())
      return;
    char buffer[512];
    // A stream socket may deliver the request in pieces, so reading goes on until the line feed
    // arrives.
    while (request_.find('\n') == std::string::npos) {
      ssize_t n = read(peer.Get(), buffer, sizeof(buffer));
      if (n <= 0)
        return;
      request_.append(buffer, static_cast<size_t>(n));
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could end the
    // whole test program.
    send(peer.Get(), reply_.data(), reply_.size(), MSG_NOSIGNAL);
    while (keep_open_ && !done_) {
      pollfd in{peer.Get(), POLLIN, 0};
      // The wait is cut into steps of 10 ms so that a change of done_ is noticed soon even when
      // the client sends nothing.
      if (poll(&in, 1, 10) > 0) {
        ssize_t n = read(peer.Get(), buffer, sizeof(buffer));
        if (n <= 0)
          break;
        request_.append(buffer, static_cast<size_t>(n));
      }
    }
  }

  std::string reply_;
  bool keep_open_;
  InstanceEndpoint endpoint_;
  UniqueFd listener_;
  // Set by the test thread and read by the serving thread, hence atomic. The plain request_ is
  // read by the test only after the join.
  std::atomic<bool> done_ = false;
  std::string request_;
  std::thread thread_;
};

struct Outcome {
  bool Attached = false;
  std::vector<AttachedResult> Results;
  bool Ended = false;
};

// Attaches to `tray` and serves the link until it ends or `until` says it has seen enough.
Outcome AttachAndServe(HeadlessPlatform& platform, const InstanceEndpoint& tray,
                       const std::function<bool(const Outcome&)>& until) {
  Outcome outcome;
  std::unique_ptr<AttachLink> link = AttachLink::Attach(
      platform, tray, "Load", "script_1", 5000,
      AttachLink::Hooks{[&](AttachedResult result) { outcome.Results.push_back(result); },
                        [&] { outcome.Ended = true; }});
  outcome.Attached = link != nullptr;
  if (!link)
    return outcome;
  // Handles what has already come in, such as results sent together with the "ok" line, before the
  // loop waits for more.
  link->ServeWaiting();
  // The deadline keeps a link that never ends from hanging the test run; the expectations then
  // fail instead.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!outcome.Ended && !until(outcome) && std::chrono::steady_clock::now() < deadline)
    platform.ServeWatches(10);
  return outcome;
}

TEST(AttachLink, WhatTheTrayPlaysEndsAsItShould) {
  const std::string message = *EncodeAttachedResult(kResult);
  struct Case {
    const char* what;
    std::string reply;
    bool attached;
    size_t results;
    bool ended;
  };
  // A link that was attached ends on a hang-up and on bytes that are no message. With the last
  // byte missing, the announced length is never reached, so no result is delivered. A refused
  // attach gives no link at all, and the end hook stays silent.
  const Case cases[] = {
      {"a result, then the tray quits", "ok\n" + message, true, 1, true},
      {"two results with the answer", "ok\n" + message + message, true, 2, true},
      {"no result yet, then the tray quits", "ok\n", true, 0, true},
      {"something that is no message", "ok\nhello\n", true, 0, true},
      {"half a message", "ok\n" + message.substr(0, message.size() - 1), true, 0, true},
      {"a length past the bound", "ok\nresult 999999999999\n", true, 0, true},
      {"the tray declines", "error script \"Load\" is shown by no item of the tray\n", false, 0,
       false},
      {"an answer that is no answer", "okay\n", false, 0, false},
      {"no answer at all", "", false, 0, false},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    HeadlessPlatform platform(HeadlessOptions{});
    FakeTray tray(dir, c.reply, false);
    Outcome outcome = AttachAndServe(platform, tray.Endpoint(), [](const Outcome&) {
      return false;  // to the end
    });
    EXPECT_EQ(outcome.Attached, c.attached) << c.what;
    EXPECT_EQ(outcome.Results.size(), c.results) << c.what;
    for (const AttachedResult& result : outcome.Results)
      EXPECT_EQ(result, kResult) << c.what;
    EXPECT_EQ(outcome.Ended, c.ended) << c.what;
    // The request carries the id before the name, the reverse of the order in which Attach takes
    // them.
    EXPECT_EQ(tray.Request(), "attach script_1 Load\n") << c.what;
  }
}

TEST(AttachLink, ARefreshIsALineToTheTrayAndTheLinkStaysUntilTheTrayHangsUp) {
  testing::TempDir dir;
  HeadlessPlatform platform(HeadlessOptions{});
  FakeTray tray(dir, "ok\n" + *EncodeAttachedResult(kResult), true);
  Outcome outcome;
  std::unique_ptr<AttachLink> link = AttachLink::Attach(
      platform, tray.Endpoint(), "Load", "script_1", 5000,
      AttachLink::Hooks{[&](AttachedResult result) { outcome.Results.push_back(result); },
                        [&] { outcome.Ended = true; }});
  ASSERT_NE(link, nullptr);
  link->ServeWaiting();
  ASSERT_EQ(outcome.Results.size(), 1u);
  EXPECT_TRUE(link->AskRefresh());
  // One turn with nothing new from the tray: asking for a refresh must not end the link by itself.
  platform.ServeWatches(10);
  EXPECT_FALSE(outcome.Ended);
  tray.HangUp();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!outcome.Ended && std::chrono::steady_clock::now() < deadline)
    platform.ServeWatches(10);
  EXPECT_TRUE(outcome.Ended);
  EXPECT_EQ(tray.Request(), "attach script_1 Load\nrefresh\n");
  EXPECT_FALSE(link->AskRefresh());
}

TEST(AttachLink, NothingListeningOrASocketOfTheWrongModeIsNoTray) {
  testing::TempDir dir;
  HeadlessPlatform platform(HeadlessOptions{});
  UserFolders folders;
  folders.Runtime = dir / "run";
  const InstanceEndpoint nothing = InstanceEndpointFor(folders);
  EXPECT_EQ(AttachLink::Attach(platform, nothing, "Load", "script_1", 5000, {}), nullptr);

  FakeTray tray(dir, "ok\n", true);
  // Replaces the 0600 set by FakeTray. The server is listening and would answer "ok", so only the
  // mode can be the reason for the refusal.
  chmod(tray.Endpoint().SocketPath.c_str(), 0666);
  EXPECT_EQ(AttachLink::Attach(platform, tray.Endpoint(), "Load", "script_1", 5000, {}), nullptr);
  tray.HangUp();
  // Its connection is never taken; the fake tray's thread ends with the test.
  UniqueFd unblock = [&] {
    // A bare connection lets accept4 return, so that the destructor of tray can join its thread.
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, tray.Endpoint().SocketPath.c_str(),
                 sizeof(address.sun_path) - 1);
    connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // The line feed completes a request, which takes Serve out of its reading loop; done_ is
    // already set, so it then returns.
    send(fd.Get(), "\n", 1, MSG_NOSIGNAL);
    return fd;
  }();
}

}  // namespace
}  // namespace tiloma
