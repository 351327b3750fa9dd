#include "instance/attach_server.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "support/headless_platform.h"

namespace tiloma {
namespace {

constexpr int64_t kShownItem = 4;

// The tray's side with one item (kShownItem) showing "Load" (id "script_1"), and a module
// at the other end of a socket pair, read and written by the test.
class AttachServerTest : public ::testing::Test {
 protected:
  AttachServerTest()
      : platform_(HeadlessOptions{}),
        server_(platform_,
                AttachServer::Hooks{[this](const std::string& name, const std::string& id) {
                                      return shown_ && name == "Load" && id == "script_1"
                                                 ? std::optional<int64_t>(kShownItem)
                                                 : std::nullopt;
                                    },
                                    [this](int64_t) { return current_; },
                                    [this](int64_t item) { refreshed_.push_back(item); }}) {}

  // Hands the tray's end of a new pair to the server as an attach request for `name`.
  void Attach(const std::string& name = "Load", const std::string& id = "script_1") {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
    module_.Reset(pair[1]);
    RemoteRequest request{RemoteCommand::kAttach, 0};
    request.Script = name;
    request.ScriptId = id;
    server_.Take(UniqueFd(pair[0]), request, {});
  }
  // What the module has been sent so far; `closed` says whether the tray has hung up.
  std::string Received(bool* closed = nullptr) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
      ssize_t n = read(module_.Get(), buffer, sizeof(buffer));
      if (n > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
        continue;
      }
      // A hang-up with bytes it never read reaches this end as a reset.
      if (closed)
        *closed = n == 0 || (n < 0 && errno != EAGAIN);
      return bytes;
    }
  }
  std::vector<AttachedResult> Results(const std::string& bytes) {
    AttachMessageReader reader;
    reader.Append(bytes);
    std::vector<AttachedResult> results;
    AttachedResult result;
    while (reader.Next(result) == AttachMessageReader::Status::kMessage)
      results.push_back(result);
    return results;
  }
  void ModuleSends(const std::string& bytes) {
    ASSERT_EQ(send(module_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    platform_.ServeWatches(100);
  }

  HeadlessPlatform platform_;
  bool shown_ = true;
  std::optional<AttachedResult> current_;
  std::vector<int64_t> refreshed_;
  AttachServer server_;
  UniqueFd module_;
};

const AttachedResult kFirst{"N:1", 0, 0, 0, 3, false, {}};
const AttachedResult kSecond{"N:2", 2, 1, 0, 4, false, {}};

TEST_F(AttachServerTest, AShownScriptIsAnsweredOkWithItsCurrentResultThenEachNewOne) {
  current_ = kFirst;
  Attach();
  EXPECT_EQ(server_.Subscribers(), 1u);
  const std::string answer = Received();
  ASSERT_EQ(answer.substr(0, 3), "ok\n");
  std::vector<AttachedResult> got = Results(answer.substr(3));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], kFirst);

  server_.Publish(kShownItem + 1, kFirst);  // another item's: not this module's business
  server_.Publish(kShownItem, kSecond);
  got = Results(Received());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], kSecond);
}

TEST_F(AttachServerTest, BeforeTheItemsFirstResultOnlyOkIsSent) {
  Attach();
  EXPECT_EQ(Received(), "ok\n");
  EXPECT_EQ(server_.Subscribers(), 1u);
}

TEST_F(AttachServerTest, AScriptNoItemShowsIsDeclinedAndTheConnectionClosed) {
  for (const auto& [name, id] : std::vector<std::pair<std::string, std::string>>{
           {"Mail", "script_1"}, {"Load", "script_2"}}) {
    Attach(name, id);
    bool closed = false;
    const std::string answer = Received(&closed);
    EXPECT_EQ(answer.rfind("error ", 0), 0u) << answer;
    EXPECT_TRUE(closed) << name;
    EXPECT_EQ(server_.Subscribers(), 0u);
  }
}

TEST_F(AttachServerTest, ARefreshLineRefreshesTheItemAndAnythingElseDropsTheModule) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t refreshes;
    bool dropped;
  };
  const Case cases[] = {
      {"two refreshes", "refresh\nrefresh\n", 2, false},
      {"half a refresh", "refr", 0, false},
      {"another command", "quit\n", 0, true},
      {"a refresh with more on its line", "refresh now\n", 0, true},
      {"a line that never ends", std::string(kMaxAttachCommandBytes + 1, 'r'), 0, true},
  };
  for (const Case& c : cases) {
    refreshed_.clear();
    Attach();
    Received();
    ModuleSends(c.bytes);
    EXPECT_EQ(refreshed_, std::vector<int64_t>(c.refreshes, kShownItem)) << c.what;
    bool closed = false;
    Received(&closed);
    EXPECT_EQ(closed, c.dropped) << c.what;
    EXPECT_EQ(server_.Subscribers(), c.dropped ? 0u : 1u) << c.what;
    if (!c.dropped) {
      module_.Reset();  // the module goes away: so does its attachment
      platform_.ServeWatches(100);
      EXPECT_EQ(server_.Subscribers(), 0u) << c.what;
    }
  }
}

TEST_F(AttachServerTest, AModuleThatReadsNothingIsDroppedOnceItsQueueIsFull) {
  Attach();
  Received();
  AttachedResult big{std::string(1024 * 1024, 'x'), 0, 0, 0, 0, false, {}};
  // Each publish returns at once however little the module takes; at most the bound is kept.
  int published = 0;
  while (server_.Subscribers() == 1 && published < 64) {
    server_.Publish(kShownItem, big);
    ++published;
  }
  EXPECT_EQ(server_.Subscribers(), 0u);
  EXPECT_LE(published, static_cast<int>(AttachServer::kMaxQueuedBytes / big.Output.size()) + 2);
}

TEST_F(AttachServerTest, WhatTheSocketDidNotTakeIsWrittenOnceTheModuleReads) {
  Attach();
  Received();
  AttachedResult big{std::string(3 * 1024 * 1024, 'x'), 0, 0, 0, 0, false, {}};
  server_.Publish(kShownItem, big);
  // The module reads as the tray's loop writes, a socket buffer at a time.
  AttachMessageReader reader;
  AttachedResult got;
  for (int turn = 0; turn < 10000; ++turn) {
    reader.Append(Received());
    if (reader.Next(got) == AttachMessageReader::Status::kMessage)
      break;
    platform_.ServeWatches(100);
  }
  EXPECT_EQ(got, big);
  EXPECT_EQ(server_.Subscribers(), 1u);
}

TEST_F(AttachServerTest, AnAttachmentEndsWhenNoItemShowsItsScriptAnyMore) {
  Attach();
  Received();
  server_.DropUnshown();
  EXPECT_EQ(server_.Subscribers(), 1u);
  shown_ = false;
  server_.DropUnshown();
  EXPECT_EQ(server_.Subscribers(), 0u);
  bool closed = false;
  Received(&closed);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace tiloma
