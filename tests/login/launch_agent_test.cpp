#include "login/launch_agent.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "exec/detached_program.h"
#include "support/headless_app.h"

namespace tiloma {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kBundle = "/Users/me/Apps/Tiloma & Co <beta>.app";

TEST(LaunchAgent, PropertyListMatchesTheGoldenFile) {
  std::string golden = ReadFile(std::string(TILOMA_TEST_DATA) + "/login/launch_agent.plist");
  ASSERT_FALSE(golden.empty());
  std::string agent = ComposeLaunchAgent(kBundleIdentifier, kBundle);
  EXPECT_EQ(agent, golden);
  EXPECT_EQ(std::count(agent.begin(), agent.end(), '\n'), 17);
}

TEST(LaunchAgent, XmlEscapingCoversTheThreeMarkupCharacters) {
  EXPECT_EQ(EscapeXmlText("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d\"e'f");
  EXPECT_EQ(EscapeXmlText("&amp;"), "&amp;amp;");
}

TEST(LaunchAgent, EnablingWritesAFreshAgentInAPrivateFolderAndDisablingDeletesIt) {
  TempDir dir;
  std::string home = dir / "home";
  std::filesystem::create_directories(home);
  std::string path = LaunchAgentPath(home);
  EXPECT_EQ(path, home + "/Library/LaunchAgents/com.vek.Tiloma.plist");

  EnableLaunchAgent(home, kBundle);
  struct stat st {};
  ASSERT_EQ(stat(LaunchAgentFolder(home).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777u, 0700u);
  EXPECT_EQ(ReadFile(path), ComposeLaunchAgent(kBundleIdentifier, kBundle));

  WriteFile(path, std::string(5000, 'x'));  // an old, longer file is replaced whole
  EnableLaunchAgent(home, "/Applications/Tiloma.app");
  EXPECT_EQ(ReadFile(path), ComposeLaunchAgent(kBundleIdentifier, "/Applications/Tiloma.app"));

  DisableLaunchAgent(home);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A stand-in launchctl first on PATH that records its arguments, one call per file.
class StandInLaunchctl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bin = dir / "bin";
    WriteFile(bin + "/launchctl",
              "#!/bin/sh\n"
              "out=\"" +
                  dir.Path() +
                  "/call-$1\"\n"
                  "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.tmp\" && mv "
                  "\"$out.tmp\" \"$out\"\n");
    std::filesystem::permissions(bin + "/launchctl", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (bin + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  // The stand-in runs detached: its record appears when it has finished.
  std::string AwaitCall(const std::string& word) {
    std::string record = dir / ("call-" + word);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFile(record);
  }

  TempDir dir;
  std::string saved_path_;
};

TEST_F(StandInLaunchctl, LoadAndUnloadGetThePathWithSpacesAsOneArgument) {
  std::string home = dir / "my home";
  std::string agent = LaunchAgentPath(home);
  DisableLaunchAgent(home);  // nothing there: no launchctl

  EnableLaunchAgent(home, kBundle);
  EXPECT_EQ(AwaitCall("load"), "[load]\n[" + agent + "]\n");
  DisableLaunchAgent(home);
  EXPECT_EQ(AwaitCall("unload"), "[unload]\n[" + agent + "]\n");
  EXPECT_FALSE(std::filesystem::exists(agent));
}

TEST_F(StandInLaunchctl, QuotesInThePathStayInsideTheArgument) {
  std::string home = dir / "a \"quoted\" \\home";
  EnableLaunchAgent(home, kBundle);
  EXPECT_EQ(AwaitCall("load"), "[load]\n[" + LaunchAgentPath(home) + "]\n");
}

}  // namespace
}  // namespace tiloma

namespace tiloma {
namespace {

TEST(DetachedProgram, AMissingProgramIsNotStarted) {
  EXPECT_FALSE(StartDetachedProgram("tiloma-no-such-program", {"x"}));
  EXPECT_EQ(FindInSearchPath("tiloma-no-such-program"), "");
  EXPECT_EQ(FindInSearchPath("/bin/sh"), "/bin/sh");
  EXPECT_NE(FindInSearchPath("sh"), "");
}

}  // namespace
}  // namespace tiloma
