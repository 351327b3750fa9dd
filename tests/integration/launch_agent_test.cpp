/*
 * Checks the property list that starts the app at login on macOS, first as text and then as a file
 * under a temporary home. The composed text is held to a golden file, and the file tests then use
 * the composer for their expected content.
 */
#include "integration/launch_agent.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "support/headless_app.h"

namespace tiloma {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The spaces, ampersand and angle brackets make the golden comparison cover escaping within a path
// too.
constexpr const char* kBundle = "/Users/me/Apps/Tiloma & Co <beta>.app";

TEST(LaunchAgent, PropertyListMatchesTheGoldenFile) {
  std::string golden = ReadFile(std::string(TILOMA_TEST_DATA) + "/integration/launch_agent.plist");
  ASSERT_FALSE(golden.empty());
  std::string agent = ComposeLaunchAgent(kBundleIdentifier, kBundle);
  EXPECT_EQ(agent, golden);
  EXPECT_EQ(std::count(agent.begin(), agent.end(), '\n'), 17);
}

TEST(LaunchAgent, XmlEscapingCoversTheThreeMarkupCharacters) {
  EXPECT_EQ(EscapeXmlText("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d\"e'f");
  // Text that looks escaped is escaped again, so a reader of the XML gets back exactly "&amp;".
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
  // The 07777 mask also catches set-id and sticky bits, which 0777 would hide.
  EXPECT_EQ(st.st_mode & 07777u, 0700u);
  EXPECT_EQ(ReadFile(path), ComposeLaunchAgent(kBundleIdentifier, kBundle));

  WriteFile(path, std::string(5000, 'x'));  // an old, longer file is replaced whole
  EnableLaunchAgent(home, "/Applications/Tiloma.app");
  EXPECT_EQ(ReadFile(path), ComposeLaunchAgent(kBundleIdentifier, "/Applications/Tiloma.app"));

  DisableLaunchAgent(home);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tiloma
