#include "app/tray_attachment.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/refresh_cycle.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using testing::PumpUntil;

// A whole tray on the in-memory platform serving its items' results, and a module at the
// other end of a socket pair, read by the test.
class TrayResultFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    go_ = h_.dir / "go";
    runs_ = h_.dir / "runs";
    testing::WriteFile(
        testing::SettingsPathIn(h_.dir),
        testing::SettingsText(
            {{"one", "A:", "echo x >> '" + runs_ + "'; wc -l < '" + runs_ + "'"},
             // Its run ends once the test says so.
             {"two", "B:", "while [ ! -e '" + go_ + "' ]; do sleep 0.01; done; echo b"}}));
    ASSERT_TRUE(StartUp(h_.app));
    ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount == 1; }));
  }
  void TearDown() override {
    std::ofstream{go_};  // no run is left waiting
    feed_.reset();
    ShutDown(h_.app);
  }
  std::string IdOf(size_t index) {
    std::lock_guard lock(h_.app.state.StateLock);
    return ItemStableId(h_.app.state.ScriptList[index]);
  }
  void Attach(const std::string& name, const std::string& id) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
    module_.Reset(pair[1]);
    RemoteRequest request{RemoteCommand::kAttach, 0};
    request.Script = name;
    request.ScriptId = id;
    feed_->Server().Take(UniqueFd(pair[0]), request, {});
  }
  std::string Received() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(module_.Get(), buffer, sizeof(buffer))) > 0)
      bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
  }
  std::vector<AttachedResult> Results(const std::string& bytes) {
    reader_.Append(bytes);
    std::vector<AttachedResult> results;
    AttachedResult result;
    while (reader_.Next(result) == AttachMessageReader::Status::kMessage)
      results.push_back(result);
    return results;
  }

  testing::HeadlessApp h_;
  std::string go_;
  std::string runs_;
  std::unique_ptr<TrayResultFeed> feed_ = std::make_unique<TrayResultFeed>(h_.app);
  UniqueFd module_;
  AttachMessageReader reader_;
};

TEST_F(TrayResultFeedTest, AModuleGetsTheMainItemsLastResultAtOnceAndEachNewOne) {
  Attach("one", IdOf(0));
  const std::string bytes = Received();
  ASSERT_EQ(bytes.substr(0, 3), "ok\n");
  std::vector<AttachedResult> got = Results(bytes.substr(3));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Output, "1");

  // Its refresh is the item's "Refresh Script Now": one run, shown on both.
  ASSERT_EQ(send(module_.Get(), "refresh\n", 8, MSG_NOSIGNAL), 8);
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount == 2; }));
  got = Results(Received());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Output, "2");
  EXPECT_EQ(h_.platform.Status().Title, "A:2");
}

TEST_F(TrayResultFeedTest, AfterASwitchTheOldScriptsResultIsNotHandedOverAsTheNewOnes) {
  Attach("one", IdOf(0));
  Received();
  SwitchScript(h_.app, 1);
  // The main item shows "two" now, whose run waits: the module of "one" goes at the next wake.
  feed_->DropUnshown();
  EXPECT_EQ(feed_->Server().Subscribers(), 0u);

  Attach("two", IdOf(1));
  EXPECT_EQ(Received(), "ok\n");  // nothing of "one"'s, and "two" has no result yet
  std::ofstream{go_};
  ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount == 2; }));
  std::vector<AttachedResult> got = Results(Received());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Output, "b");
}

TEST_F(TrayResultFeedTest, AScriptNoItemShowsOrOfAnotherCommandIsDeclined) {
  struct Case {
    std::string name;
    std::string id;
  };
  for (const Case& c : {Case{"two", IdOf(1)}, Case{"one", IdOf(1)}, Case{"nine", IdOf(0)}}) {
    Attach(c.name, c.id);
    EXPECT_EQ(Received().rfind("error ", 0), 0u) << c.name;
    EXPECT_EQ(feed_->Server().Subscribers(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace tiloma
